// The unattended test (/X): starts the pattern test, lets it run its time, then summary and verdict.
// SPDX-License-Identifier: MIT
#include "run/unattended.h"
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include "burst/exit_files.h"
#include "core/end_signals.h"
#include "core/findings.h"
#include "core/options.h"
#include "core/output.h"
#include "platform/osa.h"
#include "results/results_file.h"
#include "run/run_keys.h"
#include "measure/run_watch.h"
#include "results/summary.h"
#include "judge/verdict.h"
#include "pattern/pattern_tests.h"

namespace {

constexpr int32_t kDataWaitMs = 5000;      // for the first checked buffer after the test started
constexpr int32_t kPollMs = 20;
constexpr int32_t kProgressSeconds = 60;
// Test runs shorten the progress period with this variable (whole seconds, 1 and more).
constexpr const char* kProgressSecondsVariable = "VORNBURST_PROGRESS_SECONDS";

std::atomic<int32_t> s_bRunOver{0};     // the unattended run ended: its key reader takes no more keys
std::atomic<int32_t> s_bRunQuit{0};     // 'q' typed during the unattended run
DemoKeyCommand s_pfnKeyCommand = nullptr;   // written before the key reader starts

// The key reader of the unattended run: keys work as in the key loop (those that would fool the verdict
// are refused there), a typed 'q' ends the run early, and the end of input only ends the reading.
uint32_t DemoUnattendedKeys(void*) {
    for (;;) {
        const char key = static_cast<char>(OsaConsoleGetCh() & 0xFF);
        if (s_bRunOver.load() != 0 || g_bQuit.load() != 0) return 0;
        if ((key == 'q' || key == 'Q') && OsaConsoleInputEnded() != 0) return 0;
        if (s_pfnKeyCommand(key) != 0) {
            s_bRunQuit.store(1);
            return 0;
        }
    }
}

// Waits until pfnDone, the deadline, the end of the program or a request to end it.
bool DemoWaitUntil(int32_t (*pfnDone)(void), std::chrono::steady_clock::time_point deadline) {
    while (pfnDone() == 0) {
        if (g_bQuit.load() != 0 || DemoEndRequested() != 0) return false;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        OsaThreadSleep(kPollMs);
        DemoRunWatchTick();
    }
    return true;
}

bool DemoWaitFor(int32_t (*pfnDone)(void), int32_t nMilliseconds) {
    return DemoWaitUntil(pfnDone, std::chrono::steady_clock::now() + std::chrono::milliseconds(nMilliseconds));
}

int32_t DemoRunEnded(void) { return s_bRunQuit.load() != 0 ? 1 : 0; }

int32_t DemoProgressSeconds(void) { return DemoProgressPeriod(std::getenv(kProgressSecondsVariable)); }

// One progress line (console and log) and the results file with the figures so far.
void DemoReportProgress(void) {
    DemoRunFigures figures;
    DemoVerdictCollect(&figures, true);
    const int64_t nNow = static_cast<int64_t>(std::time(nullptr));
    const struct tm* pNow = OsaStdLocalTime(&nNow);
    char szNow[32] = "(unknown time)";
    if (pNow != nullptr) std::strftime(szNow, sizeof(szNow), "%Y-%m-%d %H:%M:%S", pNow);
    const auto nRun = static_cast<unsigned long long>(figures.dSecondsRun);
    const unsigned long long nLeft = figures.nSecondsAsked > nRun ? figures.nSecondsAsked - nRun : 0;
    // The counts of the findings, each kind to the count its row names (core/findings.cpp).
    const uint64_t nPatternErrors = DemoFindingsTally(figures.findings, DemoFindingTally::kPattern);
    const uint64_t nHostEvents = DemoFindingsTally(figures.findings, DemoFindingTally::kHost);
    const uint64_t nLineEvents = DemoFindingsTally(figures.findings, DemoFindingTally::kLine);
    // The verdict the run would end with now: a host that fell behind is no failure of the board.
    const char* pszSoFar = std::strcmp(figures.pszVerdict, "pass") == 0      ? "PASS"
                           : std::strcmp(figures.pszVerdict, "invalid") == 0 ? "INVALID"
                                                                             : "FAIL";
    // The file first, so whoever sees the line finds the figures it shows.
    DemoResultsAt(DemoResultsMoment::kRunning, &figures);
    DemoPrint("Progress %s: run %llu s, left %llu s, frames checked %llu, pattern errors %llu, frames lost %llu, "
              "host events %llu, line events %llu, verdict so far %s\n",
              szNow, nRun, nLeft, static_cast<unsigned long long>(figures.nFramesChecked),
              static_cast<unsigned long long>(nPatternErrors), static_cast<unsigned long long>(figures.nFramesLost),
              static_cast<unsigned long long>(nHostEvents), static_cast<unsigned long long>(nLineEvents),
              pszSoFar);
}

// The run's time with a progress line every period; false when it ended early.
bool DemoRunItsTime(void) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    const Clock::time_point end = start + std::chrono::seconds(g_Options.nTestSeconds);
    const auto period = std::chrono::seconds(DemoProgressSeconds());
    for (Clock::time_point next = start + period;; next += period) {
        if (DemoWaitUntil(DemoRunEnded, next < end ? next : end) || g_bQuit.load() != 0 || DemoEndRequested() != 0) {
            return false;
        }
        // The last line comes at the end itself, just before the summary, also when the run is no whole
        // number of periods.
        DemoReportProgress();
        if (next >= end) return true;
    }
}

// "a typed 'q' ended the run before its 600 seconds", "SIGTERM ended the run before its 600 seconds"
int DemoRunAbort(const char* pszWho) {
    char szWhy[120];
    std::snprintf(szWhy, sizeof(szWhy), "%s ended the run before its %u seconds", pszWho, g_Options.nTestSeconds);
    return DemoRunEndAborted(szWhy);
}

}  // namespace

int32_t DemoProgressPeriod(const char* pszValue) {
    if (pszValue == nullptr || pszValue[0] == '\0') return kProgressSeconds;
    int32_t nValue = 0;
    for (const char* p = pszValue; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') return kProgressSeconds;
        nValue = nValue * 10 + (*p - '0');
        if (nValue > kProgressSeconds) return kProgressSeconds;
    }
    return nValue >= 1 ? nValue : kProgressSeconds;
}

int DemoRunUnattended(DemoKeyCommand pfnKeyCommand) {
    DemoPrint("Unattended %s test of %u seconds\n", g_pPatternTest->pszName, g_Options.nTestSeconds);
    g_pPatternTest->pfnStart();
    if (!DemoWaitFor(g_pPatternTest->pfnStartedUp, kDataWaitMs)) {
        if (g_bQuit.load() != 0) DemoEndProcess(1);
        if (DemoEndRequested() == 0 && g_pPatternTest->pfnDataSeen() == 0) {
            DemoPrint("Unattended test: no data received\n");
        }
    }
    g_pPatternTest->pfnClear();
    DemoRunWatchStart(g_pPatternTest->pfnFramesChecked);
    {
        // From the start on the file names this run: an older run's verdict never stays in place.
        // Written before the line, so whoever sees the line finds the file.
        DemoRunFigures figures;
        DemoVerdictCollect(&figures, true);
        DemoResultsAt(DemoResultsMoment::kRunning, &figures);
    }
    DemoPrint("Unattended test running\n");
    s_pfnKeyCommand = pfnKeyCommand;
    DemoRunKeysMeasuring(true);
    OsaThreadStart(DemoUnattendedKeys, nullptr);
    const bool bRanItsTime = DemoRunItsTime();
    s_bRunOver.store(1);
    DemoRunKeysMeasuring(false);
    // A failed call under /Q ended the process on another thread: that thread finishes the exit.
    if (g_bQuit.load() != 0) DemoEndProcess(1);
    if (s_bRunQuit.load() != 0) return DemoRunAbort("a typed 'q'");
    if (!bRanItsTime) return DemoRunAbort(DemoEndRequestName(DemoEndRequested()));
    DemoFinishRecording();
    DemoRunFigures figures;
    DemoVerdictCollect(&figures, true);
    DemoPrintSummary(figures);
    // A file that could not be written leaves no verdict for the reader: the run did not deliver.
    if (!DemoResultsAt(DemoResultsMoment::kEnd, &figures)) return 1;
    return DemoVerdictExitStatus(figures);
}

int DemoRunEndAborted(const char* pszWhy) {
    DemoFinishRecording();
    DemoRunFigures figures;
    DemoVerdictCollect(&figures, true);
    DemoVerdictMarkAborted(&figures, pszWhy);
    DemoPrintSummary(figures);
    DemoResultsAt(DemoResultsMoment::kAborted, &figures);
    return 1;
}

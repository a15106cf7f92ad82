// The unattended test (/X): starts the pattern test, lets it run its time, then summary and verdict.
// SPDX-License-Identifier: MIT
#include "verdict/unattended.h"
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include "core/options.h"
#include "core/output.h"
#include "platform/osa.h"
#include "verdict/results_file.h"
#include "verdict/run_keys.h"
#include "verdict/run_watch.h"
#include "verdict/summary.h"
#include "verdict/verdict.h"

namespace {

constexpr int32_t kDataWaitMs = 5000;      // for the first checked buffer after the test started
constexpr int32_t kPollMs = 20;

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

bool DemoWaitFor(int32_t (*pfnDone)(void), int32_t nMilliseconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(nMilliseconds);
    while (pfnDone() == 0) {
        if (g_bQuit.load() != 0 || std::chrono::steady_clock::now() >= deadline) return false;
        OsaThreadSleep(kPollMs);
        DemoRunWatchTick();
    }
    return true;
}

int32_t DemoRunEnded(void) { return s_bRunQuit.load() != 0 ? 1 : 0; }

}  // namespace

int DemoRunUnattended(DemoKeyCommand pfnKeyCommand) {
    DemoPrint("Unattended %s test of %u seconds\n", g_pPatternTest->pszName, g_Options.nTestSeconds);
    g_pPatternTest->pfnStart();
    if (!DemoWaitFor(g_pPatternTest->pfnDataSeen, kDataWaitMs)) {
        if (g_bQuit.load() != 0) DemoEndProcess(1);
        DemoPrint("Unattended test: no data received\n");
    }
    g_pPatternTest->pfnClear();
    DemoRunWatchStart(g_pPatternTest->pfnFramesChecked);
    DemoPrint("Unattended test running\n");
    s_pfnKeyCommand = pfnKeyCommand;
    DemoRunKeysMeasuring(true);
    OsaThreadStart(DemoUnattendedKeys, nullptr);
    DemoWaitFor(DemoRunEnded, static_cast<int32_t>(g_Options.nTestSeconds * 1000u));
    s_bRunOver.store(1);
    DemoRunKeysMeasuring(false);
    // A failed call under /Q ended the process on another thread: that thread finishes the exit.
    if (g_bQuit.load() != 0) DemoEndProcess(1);
    if (s_bRunQuit.load() != 0) {
        char szWhy[80];
        std::snprintf(szWhy, sizeof(szWhy), "a typed 'q' ended the run before its %u seconds", g_Options.nTestSeconds);
        return DemoVerdictAbort(szWhy);
    }
    DemoRunFigures figures;
    DemoVerdictCollect(&figures, true);
    DemoPrintSummary(figures);
    if (g_Options.szResultsFile[0] != '\0') DemoWriteResults(figures);
    return DemoVerdictExitStatus(figures);
}

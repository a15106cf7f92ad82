// Console and log output, driver result checking, the exit question and the end of the process.
// SPDX-License-Identifier: MIT
#include "core/output.h"
#include <chrono>
#include <cstdarg>
#include <cstdlib>
#include "core/board.h"
#include "core/file_open.h"
#include "core/lock.h"
#include "core/options.h"
#include "core/result.h"
#include "platform/zem_drv.h"

std::atomic<int32_t> g_bQuit{0};
std::atomic<uint64_t> g_nErrorLines{0};

namespace {

// The log is written by every thread and closed by the exit handler: every use holds the lock, and a
// closed log is null, so no thread ever writes to a closed stream.
DemoLock g_logLock;
FILE* g_pLogFile DEMO_GUARDED_BY(g_logLock) = nullptr;

// The start-up's first failure. Written on the console thread while it sets up (every thread but the
// console's starts after that); read by whoever judges a run.
DemoLock s_setupLock;
std::string s_setupFailure DEMO_GUARDED_BY(s_setupLock);
std::atomic<int32_t> s_bSettingUp{0};

constexpr uint64_t kEpochDiff1601To1970 = 116444736000000000ull;
constexpr int32_t kRetryWaitMs = 250;

void DemoVPrint(bool bToLog, const char* pszFormat, va_list args) OSA_VPRINTF_FORMAT(2);
void DemoVPrint(bool bToLog, const char* pszFormat, va_list args) {
    va_list argsForLog;
    va_copy(argsForLog, args);
    OsaConsolePrintF(pszFormat, args);
    if (bToLog) {
        DemoGuard guard(g_logLock);
        if (g_pLogFile != nullptr) {
            std::vfprintf(g_pLogFile, pszFormat, argsForLog);
            std::fflush(g_pLogFile);
        }
    }
    va_end(argsForLog);
}

}  // namespace

bool DemoOpenLog(const char* pszPath) {
    FILE* pFile = DemoOpenFile(pszPath, "wt");
    DemoGuard guard(g_logLock);
    g_pLogFile = pFile;
    return pFile != nullptr;
}

void DemoPrint(const char* pszFormat, ...) {
    va_list args;
    va_start(args, pszFormat);
    DemoVPrint(true, pszFormat, args);
    va_end(args);
}

void DemoConsolePrint(const char* pszFormat, ...) {
    va_list args;
    va_start(args, pszFormat);
    DemoVPrint(false, pszFormat, args);
    va_end(args);
}

bool DemoFormatTimestamp(uint64_t nTime, char* pszText, size_t cbText) {
    const uint64_t u = nTime - kEpochDiff1601To1970;
    const uint64_t nSeconds = u / 10000000ull;
    const uint64_t nMilliseconds = u / 10000ull - nSeconds * 1000ull;
    // A time before 1970 would wrap to a date far in the future; hand the OS layer a time it refuses
    // so that the line says what happened.
    const int64_t nTimeValue =
        nTime < kEpochDiff1601To1970 ? int64_t{-1} : static_cast<int64_t>(nSeconds & 0xFFFFFFFFull);
    const struct tm* pTm = OsaStdLocalTime(&nTimeValue);
    if (pTm == nullptr) {
        std::snprintf(pszText, cbText, "before Jan 1, 1970");
        return false;
    }
    std::snprintf(pszText, cbText, "%.2d-%.2d %.2d:%.2d:%.2d.%.3d", pTm->tm_mon + 1, pTm->tm_mday, pTm->tm_hour,
                  pTm->tm_min, pTm->tm_sec, static_cast<int>(nMilliseconds));
    return true;
}

void DemoPrintTimestamp(uint64_t nTime) {
    char szText[kTimestampChars];
    if (!DemoFormatTimestamp(nTime, szText, sizeof(szText))) {
        DemoPrint("Error: Invalid timestamp (before Jan 1, 1970)\n");
        return;
    }
    DemoPrint("%s ", szText);
}

void DemoCheckResult(int32_t nResult) { DemoCheckCall(nullptr, nResult); }

void DemoSetupBegin(void) { s_bSettingUp.store(1); }

void DemoSetupDone(void) { s_bSettingUp.store(0); }

std::string DemoSetupFailure(void) {
    DemoGuard guard(s_setupLock);
    return s_setupFailure;
}

void DemoCheckCall(const char* pszCall, int32_t nResult) {
    if (nResult >= 0 || g_bQuit.load() != 0) return;
    char szText[256];
    if (ZemDrvResultCode2String(0, nResult, sizeof(szText), szText) < 0) {
        std::snprintf(szText, sizeof(szText), "%s", "Cannot translate this result code.");
    }
    if (s_bSettingUp.load() != 0) {
        DemoGuard guard(s_setupLock);
        if (s_setupFailure.empty()) {
            s_setupFailure = std::string(pszCall != nullptr ? pszCall : "a start-up call") + ": " + szText;
        }
    }
    const uint32_t nBits = static_cast<uint32_t>(nResult);
    g_nErrorLines.fetch_add(1);
    DemoPrint("ERROR(%#lX [%d.%d]) %s \n", static_cast<unsigned long>(ResultStatus(nResult)),
              static_cast<int>((nBits >> 23) & 0xFFu), static_cast<int>((nBits >> 8) & 0x7FFFu), szText);
    DemoExitPrompt();
}

void DemoExitPrompt(void) {
    if (g_bQuit.load() != 0) return;
    if (g_Options.bNoExitPrompt == 0) {
        // An unattended run (/X) never waits for a person: the ERROR line counts against its verdict,
        // and the run goes on.
        if (g_Options.nTestSeconds > 0) return;
        DemoPrint("Do you want to exit (Y/N) ");
        const int32_t nKey = OsaConsoleGetCh() & 0xFFFF;
        if (nKey != 'y' && nKey != 'Y') return;
    }
    // Only the first thread that decides to end goes on; the others' threads stop calling the driver.
    if (g_bQuit.exchange(1) != 0) return;
    DemoPrint("Disable g_hPhysDevs.hBurst\n");
    ZemDrvDisable(g_hPhysDevs.hBurst, 0, 5000);
    OsaThreadSleep(100);
    ZemDrvReleaseLib();
    OsaConsoleExit();
    DemoEndProcess(1);
}

void DemoRetryWait(void) { OsaThreadSleep(kRetryWaitMs); }

void DemoEndProcess(int nStatus) {
    // exit() must run once: a second thread that decides to end the process waits for the first.
    static std::atomic<int32_t> s_bEnding{0};
    if (s_bEnding.exchange(1) != 0) {
        for (;;) OsaThreadSleep(1000);
    }
    std::exit(nStatus);
}

void DemoCloseLog(void) {
    DemoGuard guard(g_logLock);
    if (g_pLogFile != nullptr) {
        std::fclose(g_pLogFile);
        g_pLogFile = nullptr;
    }
}

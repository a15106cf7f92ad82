// Console and log output, driver result checking, the exit question and the end of the process.
// SPDX-License-Identifier: MIT
#include "core/output.h"
#include <chrono>
#include <cstdarg>
#include <cstdlib>
#include <filesystem>
#include <string>
#include "core/board.h"
#include "core/file_open.h"
#include "core/lock.h"
#include "core/options.h"
#include "core/result.h"
#include "platform/zem_drv.h"

std::atomic<int32_t> g_bQuit{0};
std::atomic<uint64_t> g_nErrorLines{0};

namespace {

constexpr uint64_t kMiB = 1024 * 1024;
constexpr size_t kLogLineChars = 2 * 300 + 128;   // two paths of the longest /L and the words

// The log is written by every thread and closed by the exit handler: every use holds the lock, and a
// closed log is null, so no thread ever writes to a closed stream.
DemoLock g_logLock;
FILE* g_pLogFile DEMO_GUARDED_BY(g_logLock) = nullptr;
std::string g_logPath DEMO_GUARDED_BY(g_logLock);
uint64_t g_cbLogWritten DEMO_GUARDED_BY(g_logLock) = 0;
uint64_t g_cbLogLimit DEMO_GUARDED_BY(g_logLock) = kLogLimitDefaultMiB * kMiB;
bool g_bLogRotates DEMO_GUARDED_BY(g_logLock) = false;   // a file on a disk: a FIFO or a device is never renamed

// The start-up's first failure. Written on the console thread while it sets up (every thread but the
// console's starts after that); read by whoever judges a run.
DemoLock s_setupLock;
std::string s_setupFailure DEMO_GUARDED_BY(s_setupLock);
std::atomic<int32_t> s_bSettingUp{0};

constexpr uint64_t kEpochDiff1601To1970 = 116444736000000000ull;
constexpr int32_t kRetryWaitMs = 250;

// The text of a format and its values, of any length; an encoding error gives an empty text.
std::string DemoFormatText(const char* pszFormat, va_list args) OSA_VPRINTF_FORMAT(1);
std::string DemoFormatText(const char* pszFormat, va_list args) {
    va_list argsAgain;
    va_copy(argsAgain, args);
    char szShort[512];
    const int nLength = std::vsnprintf(szShort, sizeof(szShort), pszFormat, args);
    std::string text;
    if (nLength >= 0 && static_cast<size_t>(nLength) < sizeof(szShort)) {
        text.assign(szShort, static_cast<size_t>(nLength));
    } else if (nLength >= 0) {
        text.resize(static_cast<size_t>(nLength) + 1);
        std::vsnprintf(text.data(), text.size(), pszFormat, argsAgain);
        text.resize(static_cast<size_t>(nLength));
    }
    va_end(argsAgain);
    return text;
}

void DemoConsoleText(const char* pszFormat, ...) OSA_PRINTF_FORMAT(1, 2);
void DemoConsoleText(const char* pszFormat, ...) {
    va_list args;
    va_start(args, pszFormat);
    OsaConsolePrintF(pszFormat, args);
    va_end(args);
}

// The log has reached its limit: it ends with a line that says so and is kept as <log>.1 (replacing an
// older one), and a new log begins with the same line, which the console shows too. Called with the lock
// held and the log open.
void DemoRotateLog(void) DEMO_REQUIRES(g_logLock) {
    const std::string kept = g_logPath + ".1";
    const unsigned long long nLimitMiB = g_cbLogLimit / kMiB;
    std::fprintf(g_pLogFile, "Log file %s reached %llu MiB: it goes on in a new %s, the lines before are in %s\n",
                 g_logPath.c_str(), nLimitMiB, g_logPath.c_str(), kept.c_str());
    std::fclose(g_pLogFile);
    std::remove(kept.c_str());   // a rename onto a file fails on Windows
    const bool bKept = std::rename(g_logPath.c_str(), kept.c_str()) == 0;
    g_pLogFile = DemoOpenFile(g_logPath.c_str(), "wt");
    g_cbLogWritten = 0;
    char szLine[kLogLineChars];
    if (bKept) {
        std::snprintf(szLine, sizeof(szLine), "Log file %s reached %llu MiB: the lines before are in %s\n",
                      g_logPath.c_str(), nLimitMiB, kept.c_str());
    } else {
        // Bounded all the same: the old lines are given up rather than the disk.
        std::snprintf(szLine, sizeof(szLine), "Log file %s reached %llu MiB and could not be renamed to %s: it begins anew\n",
                      g_logPath.c_str(), nLimitMiB, kept.c_str());
    }
    DemoConsoleText("%s", szLine);
    if (g_pLogFile == nullptr) return;
    const int nWritten = std::fprintf(g_pLogFile, "%s", szLine);
    if (nWritten > 0) g_cbLogWritten += static_cast<uint64_t>(nWritten);
}

void DemoVPrint(bool bToLog, const char* pszFormat, va_list args) OSA_VPRINTF_FORMAT(2);
void DemoVPrint(bool bToLog, const char* pszFormat, va_list args) {
    va_list argsForLog;
    va_copy(argsForLog, args);
    OsaConsolePrintF(pszFormat, args);
    if (bToLog) {
        DemoGuard guard(g_logLock);
        if (g_pLogFile != nullptr) {
            // Formatted once for its length: the log is rotated before a text that would pass the limit.
            const std::string text = DemoFormatText(pszFormat, argsForLog);
            if (g_bLogRotates && g_cbLogWritten > 0 && g_cbLogWritten + text.size() > g_cbLogLimit) DemoRotateLog();
            if (g_pLogFile != nullptr) {
                std::fwrite(text.data(), 1, text.size(), g_pLogFile);
                std::fflush(g_pLogFile);
                g_cbLogWritten += text.size();
            }
        }
    }
    va_end(argsForLog);
}

}  // namespace

bool DemoOpenLog(const char* pszPath) {
    FILE* pFile = DemoOpenFile(pszPath, "wt");
    std::error_code error;
    const bool bRegular = pFile != nullptr && std::filesystem::is_regular_file(pszPath, error);
    const uint64_t nLimitMiB = DemoLogLimitMiB(std::getenv(kLogLimitVariable));
    DemoGuard guard(g_logLock);
    g_pLogFile = pFile;
    g_logPath = pszPath;
    g_cbLogWritten = 0;
    g_cbLogLimit = nLimitMiB * kMiB;
    g_bLogRotates = bRegular;
    return pFile != nullptr;
}

uint64_t DemoLogLimitMiB(const char* pszValue) {
    if (pszValue == nullptr || pszValue[0] == '\0') return kLogLimitDefaultMiB;
    uint64_t nValue = 0;
    for (const char* p = pszValue; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') return kLogLimitDefaultMiB;
        nValue = nValue * 10 + static_cast<uint64_t>(*p - '0');
        if (nValue > kLogLimitMaxMiB) return kLogLimitDefaultMiB;
    }
    return nValue >= 1 ? nValue : kLogLimitDefaultMiB;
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

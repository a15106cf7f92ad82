// OS layer on Windows: console keys, pipe and file input, console print, threads, sleep, local time,
// text.
// SPDX-License-Identifier: MIT
#include "win32/osa_win32.h"
#include <windows.h>
#include <conio.h>
#include <io.h>
#include <process.h>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include "osa_common.h"

namespace {

// A console is told apart from a pipe or a file by asking for its mode: GetFileType says "character
// device" for NUL and serial ports too.
bool OsaWin32IsConsoleHandle(HANDLE hHandle) {
    DWORD nMode = 0;
    return hHandle != nullptr && hHandle != INVALID_HANDLE_VALUE && GetConsoleMode(hHandle, &nMode) != 0;
}

void OsaWin32EchoToConsole(void*, const char* pText, size_t cbText) { OsaConsoleWrite(pText, cbText); }

OsaKeyCore* OsaWin32CreateConsoleKeys() {
    OsaKeyCore* pCore = new OsaKeyCore;
    const HANDLE hInput = GetStdHandle(STD_INPUT_HANDLE);
    if (OsaWin32IsConsoleHandle(hInput)) {
        OsaKeyCoreSetup(*pCore, OsaWin32ReadConsoleKey, nullptr, OsaWin32EchoToConsole, nullptr);
    } else {
        OsaKeyCoreSetup(*pCore, OsaWin32ReadHandle, hInput, OsaWin32EchoToConsole, nullptr);
    }
    return pCore;
}

struct OsaWin32ThreadStart {
    OSA_THREAD_FN pfn;
    void* pArg;
};

unsigned __stdcall OsaWin32ThreadMain(void* pContext) {
    const OsaWin32ThreadStart start = *static_cast<OsaWin32ThreadStart*>(pContext);
    delete static_cast<OsaWin32ThreadStart*>(pContext);
    return start.pfn(start.pArg);
}

}  // namespace

int32_t OsaWin32ReadHandle(void* pContext) {
    const HANDLE hInput = static_cast<HANDLE>(pContext);
    unsigned char nByte = 0;
    DWORD cbRead = 0;
    // A pipe whose writer has gone fails with ERROR_BROKEN_PIPE; a file reports 0 bytes at its end.
    // A zero-length message on a pipe also reads 0 bytes, so only a failure or the end of a file ends.
    for (;;) {
        if (ReadFile(hInput, &nByte, 1, &cbRead, nullptr) == 0) return kOsaEndOfInput;
        if (cbRead == 1) return nByte;
        if (GetFileType(hInput) != FILE_TYPE_PIPE) return kOsaEndOfInput;
    }
}

int32_t OsaWin32ReadConsoleKey(void*) {
    const int nKey = _getch();
    if (nKey == EOF) return kOsaEndOfInput;
    // An extended key comes as 0x00 or 0xE0 and then its code (0xE0 'G' is Home): the pair is one key.
    if (nKey == 0x00 || nKey == 0xE0) {
        _getch();
        return kOsaKeyExtended;
    }
    return nKey & 0xFF;
}

bool OsaWin32InputIsConsole() { return OsaWin32IsConsoleHandle(GetStdHandle(STD_INPUT_HANDLE)); }

OsaKeyCore& OsaWin32ConsoleKeys() {
    // Never destroyed: threads may still wait for keys while the process exits.
    static OsaKeyCore* s_pCore = OsaWin32CreateConsoleKeys();
    return *s_pCore;
}

OsaKeyCore& OsaConsoleKeys() { return OsaWin32ConsoleKeys(); }

bool OsaPlatformConsoleWriteRaw(const char* pText, size_t cbText) {
    // _write on the descriptor keeps the text mode of standard output (LF as CR LF), as fwrite did.
    constexpr size_t kMaxPart = 1u << 20;
    const int nFd = _fileno(stdout);
    size_t cbDone = 0;
    while (cbDone < cbText) {
        const size_t cbPart = cbText - cbDone < kMaxPart ? cbText - cbDone : kMaxPart;
        const int cbWritten = _write(nFd, pText + cbDone, static_cast<unsigned int>(cbPart));
        if (cbWritten <= 0) return false;
        cbDone += static_cast<size_t>(cbWritten);
    }
    return true;
}

bool OsaPlatformConsoleNeverWaits(void) { return GetFileType(GetStdHandle(STD_OUTPUT_HANDLE)) == FILE_TYPE_DISK; }

extern "C" {

// _getch switches the console to raw single-key reads for each key and back, so the console itself
// needs no change and nothing is left to restore at any end.
void OsaConsoleInit(void) { OsaKeyCoreSetConsoleThread(OsaWin32ConsoleKeys()); }

void OsaConsoleExit(void) {}

int32_t OsaThreadStart(OSA_THREAD_FN pfn, void* pArg) {
    if (pfn == nullptr) return -1;
    auto* pStart = new OsaWin32ThreadStart{pfn, pArg};
    const uintptr_t hThread = _beginthreadex(nullptr, 0, OsaWin32ThreadMain, pStart, 0, nullptr);
    if (hThread == 0) {
        delete pStart;
        return -1;
    }
    // Detached: nobody waits for the thread, so its handle is not kept.
    CloseHandle(reinterpret_cast<HANDLE>(hThread));
    return 0;
}

int32_t OsaThreadRealTime(int32_t, char* pszWhy, size_t cbWhy) {
    if (OsaRealTimeTurnedOff(pszWhy, cbWhy)) return 0;
    if (SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL) == 0) {
        if (pszWhy != nullptr && cbWhy > 0) {
            std::snprintf(pszWhy, cbWhy, "time-critical priority refused: error %lu", GetLastError());
        }
        return 0;
    }
    if (pszWhy != nullptr && cbWhy > 0) std::snprintf(pszWhy, cbWhy, "time-critical thread priority");
    return 1;
}

void OsaThreadSleep(int32_t nMilliseconds) {
    if (nMilliseconds <= 0) return;
    // Sleep may wake a little before its time as the system timer ticks; sleep on for the rest.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(nMilliseconds);
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return;
        Sleep(static_cast<DWORD>(left.count()));
    }
}

struct tm* OsaStdLocalTime(const int64_t* pnSeconds) {
    static thread_local struct tm s_localTime;
    // The Windows C library converts up to the end of year 3000 UTC; Wine's goes further. The limit
    // is kept here so that every Windows gives the same answer.
    constexpr int64_t kLastConvertible = 32535215999;
    if (pnSeconds == nullptr || *pnSeconds < 0 || *pnSeconds > kLastConvertible) return nullptr;
    const __time64_t nTime = *pnSeconds;
    if (_localtime64_s(&s_localTime, &nTime) != 0) return nullptr;
    return &s_localTime;
}


}  // extern "C"

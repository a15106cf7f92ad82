// OS layer on Windows, ours alone: the requests to end the process from the console, the timer and
// the host-wide locks.
// SPDX-License-Identifier: MIT
#include <windows.h>
#include <mmsystem.h>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include "platform/osa.h"

namespace {

std::atomic<int32_t> s_nEndRequest{0};   // the first request's number; written by a handler
HANDLE s_hRequested = nullptr;           // set by the first request

// Runs on a thread of its own that the system starts. Closing the console ends the process once the
// handler returns, so for that event it waits here while the orderly end runs.
BOOL WINAPI OsaWin32OnConsoleEvent(DWORD nEvent) {
    if (nEvent != CTRL_C_EVENT && nEvent != CTRL_BREAK_EVENT && nEvent != CTRL_CLOSE_EVENT) return FALSE;
    int32_t nNone = 0;
    if (!s_nEndRequest.compare_exchange_strong(nNone, static_cast<int32_t>(nEvent) + 1)) {
        ExitProcess(1);   // the second request ends at once
    }
    SetEvent(s_hRequested);
    if (nEvent == CTRL_CLOSE_EVENT) Sleep(INFINITE);
    return TRUE;
}

void OsaWin32EndFineTimer(void) { timeEndPeriod(1); }

}  // namespace

extern "C" {

void OsaProcessCatchEnd(void) {
    s_hRequested = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    SetConsoleCtrlHandler(OsaWin32OnConsoleEvent, TRUE);
}

int32_t OsaProcessEndRequested(void) { return s_nEndRequest.load(); }

const char* OsaProcessEndName(int32_t nRequest) {
    switch (nRequest - 1) {
    case CTRL_C_EVENT: return "Ctrl-C";
    case CTRL_BREAK_EVENT: return "Ctrl-Break";
    case CTRL_CLOSE_EVENT: return "the console closing";
    default: return "a request";
    }
}

int32_t OsaProcessWaitEnd(void) {
    WaitForSingleObject(s_hRequested, INFINITE);
    return s_nEndRequest.load();
}

void OsaProcessStandardStreams(void) {
    // A process started without a standard stream has none behind the C library's stdin, stdout or
    // stderr: each gets the null device, in this order, so that the descriptors 0 to 2 are taken.
    FILE* const streams[] = {stdin, stdout, stderr};
    for (int i = 0; i < 3; ++i) {
        if (_fileno(streams[i]) >= 0) continue;
        if (std::freopen("NUL", i == 0 ? "r" : "w", streams[i]) == nullptr) continue;
    }
}

void OsaProcessFineTimer(void) {
    // Asked for while the process runs, given back at its end (every end runs the exit handlers).
    if (timeBeginPeriod(1) == TIMERR_NOERROR) std::atexit(OsaWin32EndFineTimer);
}

void OsaProcessHostName(char* pszName, size_t cbName) {
    if (cbName == 0) return;
    DWORD cchName = static_cast<DWORD>(cbName);
    if (GetComputerNameA(pszName, &cchName) == 0) pszName[0] = '\0';
    pszName[cbName - 1] = '\0';
}

// A mutex whose owner ends without giving it back is handed to the next waiter as abandoned: taken
// over, as a lock left by a process that was killed should be. The handle stays open on purpose.
int32_t OsaProcessHostLock(const char* pszName) {
    char szName[256];
    std::snprintf(szName, sizeof(szName), "Global\\%s", pszName);
    HANDLE hMutex = CreateMutexA(nullptr, FALSE, szName);
    if (hMutex == nullptr) return -1;
    const DWORD nWait = WaitForSingleObject(hMutex, 0);
    if (nWait == WAIT_OBJECT_0 || nWait == WAIT_ABANDONED) return 1;
    CloseHandle(hMutex);
    return nWait == WAIT_TIMEOUT ? 0 : -1;
}

}  // extern "C"

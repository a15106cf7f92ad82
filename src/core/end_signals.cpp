// SPDX-License-Identifier: MIT
// Requests to end the program from outside: the handlers only note them; a thread acts on them.
#include "core/end_signals.h"
#include <atomic>
#include <cstddef>
#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#include <cerrno>
#endif

namespace {

std::atomic<int32_t> s_nEndRequest{0};   // the first request's number; written by a handler
static_assert(std::atomic<int32_t>::is_always_lock_free, "written by signal handlers");

#if defined(_WIN32)

HANDLE s_hRequested = nullptr;   // set by the first request

// Runs on a thread of its own that the system starts. Closing the console ends the process once the
// handler returns, so for that event it waits here while the orderly end runs.
BOOL WINAPI DemoOnConsoleEvent(DWORD nEvent) {
    if (nEvent != CTRL_C_EVENT && nEvent != CTRL_BREAK_EVENT && nEvent != CTRL_CLOSE_EVENT) return FALSE;
    int32_t nNone = 0;
    if (!s_nEndRequest.compare_exchange_strong(nNone, static_cast<int32_t>(nEvent) + 1)) {
        ExitProcess(1);   // the second request ends at once
    }
    SetEvent(s_hRequested);
    if (nEvent == CTRL_CLOSE_EVENT) Sleep(INFINITE);
    return TRUE;
}

#else

constexpr int kEndSignals[] = {SIGINT, SIGTERM, SIGHUP};
int s_wakeFds[2] = {-1, -1};   // the handler writes one byte to [1]; the waiting thread reads [0]
struct sigaction s_previous[sizeof(kEndSignals) / sizeof(kEndSignals[0])];   // the handlers found

// Async-signal-safe: an atomic exchange and write; for a second signal sigaction and raise.
extern "C" void DemoOnEndSignal(int nSignal) {
    const int nSavedErrno = errno;
    int32_t nNone = 0;
    if (!s_nEndRequest.compare_exchange_strong(nNone, nSignal)) {
        // The second request ends the process as the signal would have without us: the handler found
        // before (the console's, which restores the terminal first) gets it once this one returns, as
        // the signal is blocked until then.
        for (size_t i = 0; i < sizeof(kEndSignals) / sizeof(kEndSignals[0]); ++i) {
            if (kEndSignals[i] == nSignal) sigaction(nSignal, &s_previous[i], nullptr);
        }
        raise(nSignal);
        errno = nSavedErrno;
        return;
    }
    const char byte = 1;
    if (write(s_wakeFds[1], &byte, 1) < 0) {
        // The pipe cannot be full with one byte in it; nothing else can be done in a handler.
    }
    errno = nSavedErrno;
}

#endif

}  // namespace

void DemoCatchEndRequests(void) {
#if defined(_WIN32)
    s_hRequested = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    SetConsoleCtrlHandler(DemoOnConsoleEvent, TRUE);
#else
    if (pipe(s_wakeFds) != 0) return;
    for (const int nFd : s_wakeFds) fcntl(nFd, F_SETFD, FD_CLOEXEC);
    for (size_t i = 0; i < sizeof(kEndSignals) / sizeof(kEndSignals[0]); ++i) {
        const int nSignal = kEndSignals[i];
        struct sigaction& previous = s_previous[i];
        if (sigaction(nSignal, nullptr, &previous) != 0) continue;
        if ((previous.sa_flags & SA_SIGINFO) == 0 && previous.sa_handler == SIG_IGN) continue;
        struct sigaction action {};
        action.sa_handler = DemoOnEndSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(nSignal, &action, nullptr);
    }
#endif
}

int32_t DemoEndRequested(void) { return s_nEndRequest.load(); }

const char* DemoEndRequestName(int32_t nRequest) {
#if defined(_WIN32)
    switch (nRequest - 1) {
    case CTRL_C_EVENT: return "Ctrl-C";
    case CTRL_BREAK_EVENT: return "Ctrl-Break";
    case CTRL_CLOSE_EVENT: return "the console closing";
    default: return "a request";
    }
#else
    switch (nRequest) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    default: return "a signal";
    }
#endif
}

int32_t DemoWaitEndRequest(void) {
#if defined(_WIN32)
    WaitForSingleObject(s_hRequested, INFINITE);
#else
    for (;;) {
        char byte = 0;
        const ssize_t cbRead = read(s_wakeFds[0], &byte, 1);
        if (cbRead == 1 || (cbRead < 0 && errno != EINTR)) break;
    }
#endif
    return s_nEndRequest.load();
}

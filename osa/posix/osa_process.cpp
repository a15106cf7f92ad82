// OS layer on POSIX, ours alone: the requests to end the process from outside, the timer and the
// host-wide locks.
// SPDX-License-Identifier: MIT
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include "platform/osa.h"

namespace {

std::atomic<int32_t> s_nEndRequest{0};   // the first request's number; written by a handler
static_assert(std::atomic<int32_t>::is_always_lock_free, "written by signal handlers");

constexpr int kEndSignals[] = {SIGINT, SIGTERM, SIGHUP};
int s_wakeFds[2] = {-1, -1};   // the handler writes one byte to [1]; the waiting thread reads [0]
struct sigaction s_previous[sizeof(kEndSignals) / sizeof(kEndSignals[0])];   // the handlers found

// Async-signal-safe: an atomic exchange and write; for a second signal sigaction and raise.
extern "C" void OsaPosixOnEndSignal(int nSignal) {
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

}  // namespace

extern "C" {

void OsaProcessCatchEnd(void) {
    if (pipe(s_wakeFds) != 0) return;
    for (const int nFd : s_wakeFds) fcntl(nFd, F_SETFD, FD_CLOEXEC);
    for (size_t i = 0; i < sizeof(kEndSignals) / sizeof(kEndSignals[0]); ++i) {
        const int nSignal = kEndSignals[i];
        struct sigaction& previous = s_previous[i];
        if (sigaction(nSignal, nullptr, &previous) != 0) continue;
        if ((previous.sa_flags & SA_SIGINFO) == 0 && previous.sa_handler == SIG_IGN) continue;
        struct sigaction action {};
        action.sa_handler = OsaPosixOnEndSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(nSignal, &action, nullptr);
    }
}

int32_t OsaProcessEndRequested(void) { return s_nEndRequest.load(); }

const char* OsaProcessEndName(int32_t nRequest) {
    switch (nRequest) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    default: return "a signal";
    }
}

int32_t OsaProcessWaitEnd(void) {
    for (;;) {
        char byte = 0;
        const ssize_t cbRead = read(s_wakeFds[0], &byte, 1);
        if (cbRead == 1 || (cbRead < 0 && errno != EINTR)) break;
    }
    return s_nEndRequest.load();
}

void OsaProcessStandardStreams(void) {
    for (int nFd = STDIN_FILENO; nFd <= STDERR_FILENO; ++nFd) {
        if (fcntl(nFd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free descriptor: this one, as the ones below it are open.
        const int nNull = open("/dev/null", nFd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (nNull >= 0 && nNull != nFd) {
            dup2(nNull, nFd);
            close(nNull);
        }
    }
}

// Sleeps and waits here already step as finely as the system's clock allows.
void OsaProcessFineTimer(void) {}

void OsaProcessHostName(char* pszName, size_t cbName) {
    if (cbName == 0) return;
    // A name cut to the buffer may come back unterminated.
    if (gethostname(pszName, cbName) != 0) pszName[0] = '\0';
    pszName[cbName - 1] = '\0';
}

// In /tmp, which every user of the host shares, and never removed: a process that ends leaves the file,
// and the lock goes with the process (the descriptor is left open on purpose).
int32_t OsaProcessHostLock(const char* pszName) {
    char szPath[256];
    std::snprintf(szPath, sizeof(szPath), "/tmp/%s.lock", pszName);
    const int nFd = open(szPath, O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (nFd < 0) return -1;
    // Another user's umask may have left the file unreadable for the next one: open it for all.
    (void)fchmod(nFd, 0666);
    if (flock(nFd, LOCK_EX | LOCK_NB) == 0) return 1;
    const int nError = errno;
    close(nFd);
    return nError == EWOULDBLOCK ? 0 : -1;
}

}  // extern "C"

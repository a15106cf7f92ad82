// OS layer on POSIX: terminal mode, console input and output, threads, sleep, local time, text.
// SPDX-License-Identifier: MIT
#include "posix/osa_posix.h"
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include "osa_common.h"

namespace {

// The terminal settings found by OsaConsoleInit. Written under the init lock before g_bTerminalChanged
// is set, and read only by whoever clears the flag, so a signal handler may read it too.
struct termios g_savedTermios;
// 1 while standard input is in single-key mode. Lock-free, so the signal handlers may use it.
std::atomic<int32_t> g_bTerminalChanged{0};
static_assert(std::atomic<int32_t>::is_always_lock_free, "used in signal handlers");

// Every signal whose default action ends the process (SIGPIPE is ignored instead: a write to a closed
// pipe is a failed write).
constexpr int kRestoreSignals[] = {SIGINT,  SIGTERM, SIGQUIT,   SIGHUP,  SIGALRM, SIGUSR1, SIGUSR2,
                                   SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGABRT, SIGSEGV, SIGBUS,
                                   SIGFPE,  SIGILL,  SIGTRAP,   SIGSYS};

// How long the rest of an escape sequence may take to arrive after its Escape: a terminal sends the
// whole sequence at once, a person pressing Escape and then '[' takes far longer.
constexpr int kEscapeSequenceMs = 30;
constexpr int kEscapeSequenceMaxBytes = 16;

// Async-signal-safe: an atomic exchange and tcsetattr.
void OsaPosixRestoreTerminal() {
    if (g_bTerminalChanged.exchange(0) == 0) return;
    const int nSavedErrno = errno;
    tcsetattr(STDIN_FILENO, TCSANOW, &g_savedTermios);
    errno = nSavedErrno;
}

// The terminal's settings now, remembered for the restore, and single keys without echo made of them.
// Async-signal-safe (tcgetattr, tcsetattr); the caller holds the init lock or runs in the stop handler.
void OsaPosixEnterSingleKey() {
    struct termios current {};
    if (tcgetattr(STDIN_FILENO, &current) != 0) return;
    g_savedTermios = current;
    struct termios singleKey = current;
    // ISIG stays on: Ctrl-C still ends the program, and the handlers restore the terminal first.
    singleKey.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    singleKey.c_cc[VMIN] = 1;
    singleKey.c_cc[VTIME] = 0;
    // Marked first, so a signal that comes during the change still restores.
    g_bTerminalChanged.store(1);
    if (tcsetattr(STDIN_FILENO, TCSANOW, &singleKey) != 0) g_bTerminalChanged.store(0);
}

extern "C" void OsaPosixOnStop(int nSignal);

void OsaPosixCatch(int nSignal, void (*pfnHandler)(int)) {
    struct sigaction action {};
    action.sa_handler = pfnHandler;
    sigemptyset(&action.sa_mask);
    sigaction(nSignal, &action, nullptr);
}

// Ctrl-Z: the terminal is restored, the process stops; when it goes on (fg), single keys come back,
// made of the terminal's settings as they are then.
extern "C" void OsaPosixOnStop(int nSignal) {
    const int nSavedErrno = errno;
    const bool bWasSingleKey = g_bTerminalChanged.load() != 0;
    OsaPosixRestoreTerminal();
    signal(nSignal, SIG_DFL);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, nSignal);
    // The signal is blocked inside its own handler: raised here it waits, and the unblock stops the
    // process right in this call; it returns once the process is continued.
    raise(nSignal);
    pthread_sigmask(SIG_UNBLOCK, &stop, nullptr);
    OsaPosixCatch(nSignal, OsaPosixOnStop);
    if (bWasSingleKey) OsaPosixEnterSingleKey();
    errno = nSavedErrno;
}

extern "C" void OsaPosixOnExit(void) { OsaPosixRestoreTerminal(); }

// Restores the terminal, then lets the signal do what it would have done without us.
extern "C" void OsaPosixOnSignal(int nSignal) {
    OsaPosixRestoreTerminal();
    signal(nSignal, SIG_DFL);
    raise(nSignal);
}

// Installed once, and only for signals nobody else handles or ignores.
void OsaPosixInstallRestoreHandlers() {
    static bool s_bInstalled = false;
    if (s_bInstalled) return;
    s_bInstalled = true;
    std::atexit(OsaPosixOnExit);
    for (int nSignal : kRestoreSignals) {
        struct sigaction previous {};
        if (sigaction(nSignal, nullptr, &previous) != 0) continue;
        if ((previous.sa_flags & SA_SIGINFO) != 0 || previous.sa_handler != SIG_DFL) continue;
        OsaPosixCatch(nSignal, OsaPosixOnSignal);
    }
    struct sigaction previous {};
    if (sigaction(SIGTSTP, nullptr, &previous) == 0 && (previous.sa_flags & SA_SIGINFO) == 0 &&
        previous.sa_handler == SIG_DFL) {
        OsaPosixCatch(SIGTSTP, OsaPosixOnStop);
    }
}

// A write to a closed pipe (standard output piped into a program that has ended, a receive FIFO whose
// reader left) fails with EPIPE instead of ending the process. Left alone when someone else handles it.
void OsaPosixIgnoreBrokenPipe() {
    struct sigaction previous {};
    if (sigaction(SIGPIPE, nullptr, &previous) != 0) return;
    if ((previous.sa_flags & SA_SIGINFO) != 0 || previous.sa_handler != SIG_DFL) return;
    signal(SIGPIPE, SIG_IGN);
}

// One byte of the descriptor if it comes within kEscapeSequenceMs, else kOsaEndOfInput.
int32_t OsaPosixReadSoon(int nFd) {
    struct pollfd waitFor {};
    waitFor.fd = nFd;
    waitFor.events = POLLIN;
    for (;;) {
        const int nReady = poll(&waitFor, 1, kEscapeSequenceMs);
        if (nReady < 0 && errno == EINTR) continue;
        if (nReady <= 0) return kOsaEndOfInput;
        return OsaPosixReadFd(reinterpret_cast<void*>(static_cast<intptr_t>(nFd)));
    }
}

// Never destroyed, like every console global: threads may still use them while the process exits.
std::mutex& OsaPosixInitLock() {
    static std::mutex* s_pLock = new std::mutex;
    return *s_pLock;
}

void OsaPosixEchoToConsole(void*, const char* pText, size_t cbText) { OsaConsoleWrite(pText, cbText); }

OsaKeyCore* OsaPosixCreateConsoleKeys() {
    OsaKeyCore* pCore = new OsaKeyCore;
    // Keys from a pipe or a file stay byte for byte; only a terminal sends escape sequences for its keys.
    const OsaByteSourceFn pfnSource = isatty(STDIN_FILENO) ? OsaPosixReadTerminalKey : OsaPosixReadFd;
    OsaKeyCoreSetup(*pCore, pfnSource, reinterpret_cast<void*>(static_cast<intptr_t>(STDIN_FILENO)),
                    OsaPosixEchoToConsole, nullptr);
    return pCore;
}

}  // namespace

int32_t OsaPosixReadFd(void* pContext) {
    const int nFd = static_cast<int>(reinterpret_cast<intptr_t>(pContext));
    for (;;) {
        unsigned char byte = 0;
        const ssize_t cbRead = read(nFd, &byte, 1);
        if (cbRead == 1) return byte;
        if (cbRead < 0 && errno == EINTR) continue;
        return kOsaEndOfInput;
    }
}

int32_t OsaPosixReadTerminalKey(void* pContext) {
    const int32_t nByte = OsaPosixReadFd(pContext);
    if (nByte != kOsaKeyExtended) return nByte;
    const int nFd = static_cast<int>(reinterpret_cast<intptr_t>(pContext));
    const int32_t nIntroducer = OsaPosixReadSoon(nFd);
    if (nIntroducer == kOsaEndOfInput) return kOsaKeyExtended;   // Escape alone
    if (nIntroducer == 'O') {
        OsaPosixReadSoon(nFd);   // ESC O P: F1; ESC O A: Up in application mode
    } else if (nIntroducer == '[') {
        // Parameters and intermediates up to the final byte (0x40-0x7E): ESC [ B, ESC [ 3 ~, ESC [ 1 ; 5 C.
        for (int i = 0; i < kEscapeSequenceMaxBytes; ++i) {
            const int32_t n = OsaPosixReadSoon(nFd);
            if (n == kOsaEndOfInput || (n >= 0x40 && n <= 0x7E)) break;
        }
    }
    // Anything else after an Escape (Alt and a key) is taken with it as the same one key.
    return kOsaKeyExtended;
}

OsaKeyCore& OsaPosixConsoleKeys() {
    static OsaKeyCore* s_pCore = OsaPosixCreateConsoleKeys();
    return *s_pCore;
}

OsaKeyCore& OsaConsoleKeys() { return OsaPosixConsoleKeys(); }

bool OsaPosixTerminalChanged() { return g_bTerminalChanged.load() != 0; }

extern "C" {

void OsaConsoleInit(void) {
    OsaKeyCoreSetConsoleThread(OsaPosixConsoleKeys());
    std::lock_guard<std::mutex> guard(OsaPosixInitLock());
    OsaPosixIgnoreBrokenPipe();
    if (g_bTerminalChanged.load() != 0 || !isatty(STDIN_FILENO)) return;
    struct termios current {};
    if (tcgetattr(STDIN_FILENO, &current) != 0) return;
    OsaPosixInstallRestoreHandlers();
    OsaPosixEnterSingleKey();
}

void OsaConsoleExit(void) {
    std::lock_guard<std::mutex> guard(OsaPosixInitLock());
    OsaPosixRestoreTerminal();
}

int32_t OsaThreadStart(OSA_THREAD_FN pfn, void* pArg) {
    if (pfn == nullptr) return -1;
    try {
        std::thread([pfn, pArg] { pfn(pArg); }).detach();
    } catch (const std::system_error&) {
        return -1;
    }
    return 0;
}

int32_t OsaThreadRealTime(int32_t nPriority, char* pszWhy, size_t cbWhy) {
    if (OsaRealTimeTurnedOff(pszWhy, cbWhy)) return 0;
    const int nMin = sched_get_priority_min(SCHED_FIFO);
    const int nMax = sched_get_priority_max(SCHED_FIFO);
    sched_param param{};
    param.sched_priority = nPriority < nMin ? nMin : nPriority > nMax ? nMax : nPriority;
    const int nError = pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
    if (nError != 0) {
        if (pszWhy != nullptr && cbWhy > 0) {
            std::snprintf(pszWhy, cbWhy, "SCHED_FIFO %d refused: %s", param.sched_priority, std::strerror(nError));
        }
        return 0;
    }
    // Once per process: a page faulted in while data flows costs the thread its deadline. Not under the
    // address sanitizer, whose shadow memory is terabytes of reservation.
    static std::once_flag s_lockOnce;
    static int s_nLockError = 0;
    std::call_once(s_lockOnce, [] {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
        s_nLockError = ENOTSUP;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
        s_nLockError = ENOTSUP;
#else
        if (mlockall(MCL_CURRENT | MCL_FUTURE) != 0) s_nLockError = errno;
#endif
#else
        if (mlockall(MCL_CURRENT | MCL_FUTURE) != 0) s_nLockError = errno;
#endif
    });
    if (pszWhy != nullptr && cbWhy > 0) {
        if (s_nLockError == 0) {
            std::snprintf(pszWhy, cbWhy, "SCHED_FIFO %d, memory locked", param.sched_priority);
        } else {
            std::snprintf(pszWhy, cbWhy, "SCHED_FIFO %d, memory not locked: %s", param.sched_priority,
                          std::strerror(s_nLockError));
        }
    }
    return 1;
}

void OsaThreadSleep(int32_t nMilliseconds) {
    if (nMilliseconds <= 0) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(nMilliseconds));
}

struct tm* OsaStdLocalTime(const int64_t* pnSeconds) {
    static thread_local struct tm s_localTime;
    if (pnSeconds == nullptr || *pnSeconds < 0) return nullptr;
    if constexpr (sizeof(time_t) < sizeof(int64_t)) {
        if (*pnSeconds > static_cast<int64_t>(std::numeric_limits<time_t>::max())) return nullptr;
    }
    const time_t nTime = static_cast<time_t>(*pnSeconds);
    return localtime_r(&nTime, &s_localTime);
}


}  // extern "C"

// A child process with its standard streams, on POSIX: fork and exec, pipes read with poll.
// SPDX-License-Identifier: MIT
#include "support/child_process.h"
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>

// Starts a program with pipes or files as its standard streams, collects what it prints and
// reports how it ended. ChildStart forks and keeps the parent's pipe ends in a ChildProcess, which
// the other calls share, and ChildFinish reaps the process and frees that object. Output moves
// only when ChildPump runs, so a caller that waits must keep pumping or the child blocks on a full
// pipe. A descriptor of -1 means closed or absent throughout.
extern char** environ;

struct ChildProcess {
    pid_t pid = -1;
    int fdIn = -1;
    int fdOut = -1;
    int fdErr = -1;
    std::string out;
    std::string err;
};

namespace {

// Setting the variable to -1 makes a second close harmless. The system reuses descriptor numbers,
// so closing the old number again could hit an unrelated file.
void CloseFd(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

// The comparison is case-sensitive and covers the prefix only: "TZ=" matches "TZ=UTC" but not
// "TZDIR=x".
bool StartsWithAny(const char* pszEntry, const std::vector<std::string>& prefixes) {
    for (const std::string& prefix : prefixes) {
        if (std::strncmp(pszEntry, prefix.c_str(), prefix.size()) == 0) return true;
    }
    return false;
}

double Seconds(const timeval& tv) { return static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) / 1e6; }

// In the child: standard stream fdTarget from a file (when a path is given) or from the pipe end.
void Redirect(const std::string& path, int fdPipe, int fdTarget) {
    // The child has already changed to options.dir, so a relative path is taken from there.
    if (!path.empty()) {
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0) _exit(127);
        dup2(fd, fdTarget);
        close(fd);
    } else {
        dup2(fdPipe, fdTarget);
    }
}

}  // namespace

ChildProcess* ChildStart(const ChildOptions& options, std::string* pError) {
    // The environment and arguments are built before the fork, so the child allocates no memory
    // between fork and exec. A lock held by another thread at the fork would stay locked in the
    // child.
    std::vector<std::string> env;
    for (char** ppEnv = environ; *ppEnv != nullptr; ++ppEnv) {
        if (!StartsWithAny(*ppEnv, options.dropEnv)) env.emplace_back(*ppEnv);
    }
    for (const std::string& entry : options.env) env.push_back(entry);
    std::vector<std::string> argvText{options.program};
    for (const std::string& arg : options.args) argvText.push_back(arg);
    // The pointers go into the strings of argvText, so that vector must be complete first: growing
    // it later could move the strings. The same holds for env and envp.
    std::vector<char*> argv;
    for (std::string& arg : argvText) argv.push_back(arg.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);

    int inPipe[2] = {-1, -1}, outPipe[2] = {-1, -1}, errPipe[2] = {-1, -1};
    // The arrays start at -1, so after a failure partway the cleanup closes just the ends that
    // were opened.
    if (pipe(inPipe) != 0 || pipe(outPipe) != 0 || pipe(errPipe) != 0) {
        *pError = std::string("pipe: ") + std::strerror(errno);
        for (int fd : {inPipe[0], inPipe[1], outPipe[0], outPipe[1], errPipe[0], errPipe[1]}) {
            if (fd >= 0) close(fd);
        }
        return nullptr;
    }
    // With a descriptor supplied by the caller the input pipe is still made, but its parent end is
    // closed below, so ChildWrite then refuses any text.
    const int fdStdin = options.nStdin >= 0 ? static_cast<int>(options.nStdin) : inPipe[0];
    const pid_t pid = fork();
    if (pid == 0) {
        // From here on a failure can show only as an exit status: 126 for the folder, 127 for an
        // output file or the exec. ChildStart has returned a child by then. _exit skips the exit
        // handlers and stream buffers copied from the parent.
        if (!options.dir.empty() && chdir(options.dir.c_str()) != 0) _exit(126);
        dup2(fdStdin, STDIN_FILENO);
        Redirect(options.outPath, outPipe[1], STDOUT_FILENO);
        Redirect(options.errPath, errPipe[1], STDERR_FILENO);
        // The standard streams are duplicates by now. Were the child to keep the write end of its
        // own input pipe, it would never see the end of its input.
        for (int fd : {inPipe[0], inPipe[1], outPipe[0], outPipe[1], errPipe[0], errPipe[1]}) close(fd);
        // The child starts as from a shell: this process ignores SIGPIPE, and an ignored signal would
        // stay ignored across the exec.
        signal(SIGPIPE, SIG_DFL);
        // No search along PATH takes place, and a relative program path is resolved in the new
        // working folder.
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    // The parent must give up the child's ends: while it held a write end of an output pipe,
    // reading that pipe would never reach its end.
    close(inPipe[0]);
    close(outPipe[1]);
    close(errPipe[1]);
    if (pid < 0) {
        *pError = std::string("fork: ") + std::strerror(errno);
        for (int fd : {inPipe[1], outPipe[0], errPipe[0]}) close(fd);
        return nullptr;
    }
    // A child that stops reading its input must not end the parent with SIGPIPE.
    signal(SIGPIPE, SIG_IGN);
    auto* pChild = new ChildProcess;
    pChild->pid = pid;
    pChild->fdIn = inPipe[1];
    if (options.nStdin >= 0) CloseFd(pChild->fdIn);
    pChild->fdOut = outPipe[0];
    pChild->fdErr = errPipe[0];
    return pChild;
}

int ChildId(const ChildProcess* pChild) { return static_cast<int>(pChild->pid); }

bool ChildWrite(ChildProcess* pChild, const std::string& text) {
    size_t done = 0;
    while (done < text.size() && pChild->fdIn >= 0) {
        // A pipe may take only part of the text, so the loop goes on from where the last write
        // stopped. A signal in between is retried, and a child that has closed its input makes the
        // write fail and the call return false.
        const ssize_t n = write(pChild->fdIn, text.data() + done, text.size() - done);
        if (n <= 0) {
            if (n < 0 && errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return done == text.size();
}

void ChildCloseInput(ChildProcess* pChild) { CloseFd(pChild->fdIn); }

void ChildPump(ChildProcess* pChild, int nWaitMs) {
    pollfd fds[2];
    int n = 0;
    // Open streams are packed to the front: once standard output has closed, standard error sits
    // in fds[0]. That is why the loop below tells them apart by descriptor and not by index.
    if (pChild->fdOut >= 0) fds[n++] = {pChild->fdOut, POLLIN, 0};
    if (pChild->fdErr >= 0) fds[n++] = {pChild->fdErr, POLLIN, 0};
    if (n == 0) {
        // Nothing to read (the streams go to files, or are at their end): wait all the same, so that a
        // caller polling for the child's end does not spin.
        if (nWaitMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(nWaitMs < 5 ? nWaitMs : 5));
        return;
    }
    if (poll(fds, static_cast<nfds_t>(n), nWaitMs) <= 0) return;
    for (int i = 0; i < n; ++i) {
        if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
        char buf[65536];
        // One read per ready stream and call, which does not block after poll. Zero bytes mean
        // that the writers have gone. An interrupted read leaves the stream open for the next
        // call.
        const ssize_t got = read(fds[i].fd, buf, sizeof(buf));
        const bool bIsOut = fds[i].fd == pChild->fdOut;
        if (got > 0) {
            (bIsOut ? pChild->out : pChild->err).append(buf, static_cast<size_t>(got));
        } else if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) {
            CloseFd(bIsOut ? pChild->fdOut : pChild->fdErr);
        }
    }
}

const std::string& ChildOut(const ChildProcess* pChild) { return pChild->out; }
const std::string& ChildErr(const ChildProcess* pChild) { return pChild->err; }
bool ChildOutOpen(const ChildProcess* pChild) { return pChild->fdOut >= 0; }

bool ChildRunning(ChildProcess* pChild) {
    siginfo_t info = {};
    // WNOWAIT leaves the ended child unreaped, so ChildFinish can still fetch its status and CPU
    // times. With WNOHANG a child that still runs gives success and si_pid 0.
    return waitid(P_PID, static_cast<id_t>(pChild->pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
}

ChildEnd ChildFinish(ChildProcess* pChild, int nDeadlineMs) {
    // A child that reads until the end of its input can finish only after this.
    ChildCloseInput(pChild);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(nDeadlineMs);
    ChildEnd end;
    int status = 0;
    rusage usage = {};
    for (;;) {
        // Pumping inside the wait loop keeps a child with much output from blocking on a full pipe
        // and so never ending.
        ChildPump(pChild, 20);
        const pid_t done = wait4(pChild->pid, &status, WNOHANG, &usage);
        if (done == pChild->pid || done < 0) break;
        // The end is checked before the deadline, so a child that finished during the last pump
        // does not count as timed out. The deadline value means nothing when nDeadlineMs is
        // negative.
        if (nDeadlineMs >= 0 && std::chrono::steady_clock::now() >= deadline) {
            end.bTimedOut = true;
            kill(pChild->pid, SIGKILL);
            wait4(pChild->pid, &status, 0, &usage);
            break;
        }
    }
    while (pChild->fdOut >= 0 || pChild->fdErr >= 0) ChildPump(pChild, 200);
    if (WIFEXITED(status)) {
        end.nExitStatus = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        end.nSignal = WTERMSIG(status);
        // Follows the shell convention: a child killed by SIGKILL, signal 9, gives 137.
        end.nExitStatus = 128 + end.nSignal;
    }
    end.dUserSeconds = Seconds(usage.ru_utime);
    end.dSysSeconds = Seconds(usage.ru_stime);
    end.out = std::move(pChild->out);
    end.err = std::move(pChild->err);
    delete pChild;
    return end;
}

std::string ChildTextLf(const std::string& text) { return text; }

std::string ChildMakeTempDir(const char* pszPrefix) {
    const char* pszTmp = std::getenv("TMPDIR");
    const std::string root = pszTmp != nullptr && *pszTmp != '\0' ? pszTmp : "/tmp";
    std::string templ = root + "/" + pszPrefix + "XXXXXX";
    // mkdtemp replaces the six X in place, so templ itself becomes the name of the new folder. If
    // that fails, the caller gets the root.
    if (mkdtemp(templ.data()) == nullptr) return root;
    return templ;
}

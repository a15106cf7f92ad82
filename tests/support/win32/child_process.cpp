// A child process with its standard streams, on Windows: CreateProcess with inherited pipe ends, pipes
// read without blocking.
// SPDX-License-Identifier: MIT
#include "support/child_process.h"
#include <windows.h>
#include <atomic>
#include <chrono>
#include <cstring>
#include <utility>

// Text written by a Windows program in text mode ends its lines with CR LF; the runner hands out LF
// only, so the tests compare the same text on every platform. A CR that is not followed by LF is kept.
struct ChildStream {
    // Null when the stream goes to a file, and again once the pipe has reached its end.
    HANDLE hRead = nullptr;
    std::string text;
    // A CR was the last byte seen and is held back until the next byte shows whether it belongs to
    // a CR LF. It is kept here because the pair may be split between two reads.
    bool bPendingCr = false;
};

// Owns the process handle and the parent's pipe ends from ChildStart until ChildFinish closes them
// and deletes the object. A null handle means closed or absent.
struct ChildProcess {
    HANDLE hProcess = nullptr;
    DWORD nId = 0;
    HANDLE hIn = nullptr;
    ChildStream out;
    ChildStream err;
};

namespace {

// Both empty values are needed: CreateFileA reports failure with INVALID_HANDLE_VALUE, while
// unused handles here are null. Clearing the variable makes a second call harmless.
void CloseIf(HANDLE& hHandle) {
    if (hHandle != nullptr && hHandle != INVALID_HANDLE_VALUE) CloseHandle(hHandle);
    hHandle = nullptr;
}

// "a", CR, LF becomes "a", LF. For CR, CR, LF the second CR releases the first and is then held
// itself, so the result is CR, LF. A CR at the very end stays pending, and the caller has to add
// it.
void AppendNormalized(ChildStream& stream, const char* pData, size_t cbData) {
    for (size_t i = 0; i < cbData; ++i) {
        const char c = pData[i];
        if (stream.bPendingCr) {
            stream.bPendingCr = false;
            if (c != '\n') stream.text.push_back('\r');
        }
        if (c == '\r') {
            stream.bPendingCr = true;
        } else {
            stream.text.push_back(c);
        }
    }
}

// Reads what the pipe holds now without blocking; closes it once the writer has gone. True when
// something was read.
bool PumpStream(ChildStream& stream) {
    if (stream.hRead == nullptr) return false;
    bool bGot = false;
    for (;;) {
        DWORD cbAvailable = 0;
        // Peeking tells how many bytes are waiting without blocking, which a plain ReadFile on an
        // empty pipe would do. It fails once the writer has gone and the pipe is drained. A CR
        // still held back can then have no LF after it and goes into the text.
        if (PeekNamedPipe(stream.hRead, nullptr, 0, nullptr, &cbAvailable, nullptr) == 0) {
            if (stream.bPendingCr) stream.text.push_back('\r');
            stream.bPendingCr = false;
            CloseIf(stream.hRead);
            return bGot;
        }
        if (cbAvailable == 0) return bGot;
        char buf[65536];
        DWORD cbRead = 0;
        // Asking for no more than is available, and no more than the buffer holds, means the read
        // returns at once. A longer backlog takes further rounds: 100000 bytes are read as 65536
        // and 34464.
        const DWORD cbWant = cbAvailable < sizeof(buf) ? cbAvailable : static_cast<DWORD>(sizeof(buf));
        // After a failed read the next peek decides whether the pipe is finished.
        if (ReadFile(stream.hRead, buf, cbWant, &cbRead, nullptr) == 0) continue;
        AppendNormalized(stream, buf, cbRead);
        bGot = bGot || cbRead > 0;
    }
}

// Quotes one argument the way the C runtime splits a command line.
std::string QuoteArgument(const std::string& arg) {
    // An argument without blanks or quotes passes unchanged, backslashes included. An empty one
    // must be quoted or it would vanish from the command line.
    if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string::npos) return arg;
    std::string quoted = "\"";
    // Backslashes are counted and not copied at once, because their meaning depends on what
    // follows: they are literal unless the run ends at a quote.
    size_t nBackslashes = 0;
    for (const char c : arg) {
        if (c == '\\') {
            ++nBackslashes;
            continue;
        }
        if (c == '"') {
            // Each backslash before a quote is doubled and one more escapes the quote itself, so
            // one backslash and a quote become three backslashes and a quote.
            quoted.append(nBackslashes * 2 + 1, '\\');
        } else {
            quoted.append(nBackslashes, '\\');
        }
        nBackslashes = 0;
        quoted.push_back(c);
    }
    // The closing quote follows directly, so a run at the end is doubled as well. Otherwise its
    // last backslash would escape that quote and the next argument would be joined to this one.
    quoted.append(nBackslashes * 2, '\\');
    quoted.push_back('"');
    return quoted;
}

// Makes the program path absolute from the parent's folder, so it does not depend on the child's
// working folder. If the call fails, or the result does not fit into the 520 characters, the path
// stays as given.
std::string FullPath(const std::string& path) {
    char szFull[MAX_PATH * 2] = {};
    const DWORD cch = GetFullPathNameA(path.c_str(), sizeof(szFull), szFull, nullptr);
    return cch > 0 && cch < sizeof(szFull) ? std::string(szFull) : path;
}

// Case is ignored, as Windows does for the names of environment variables.
bool StartsWithAny(const char* pszEntry, const std::vector<std::string>& prefixes) {
    for (const std::string& prefix : prefixes) {
        if (_strnicmp(pszEntry, prefix.c_str(), prefix.size()) == 0) return true;
    }
    return false;
}

// The parent's environment without the dropped entries, then the run's own, as a CreateProcess block.
std::string BuildEnvironment(const ChildOptions& options) {
    // The block is a row of zero-terminated NAME=VALUE strings, closed by one more zero. The
    // std::string can hold those zeros because they are appended one by one.
    std::string block;
    char* pBlock = GetEnvironmentStringsA();
    for (const char* p = pBlock; p != nullptr && *p != '\0'; p += std::strlen(p) + 1) {
        if (StartsWithAny(p, options.dropEnv)) continue;
        block.append(p).push_back('\0');
    }
    if (pBlock != nullptr) FreeEnvironmentStringsA(pBlock);
    for (const std::string& entry : options.env) block.append(entry).push_back('\0');
    block.push_back('\0');
    return block;
}

// A pipe whose one end the child inherits.
bool MakePipe(HANDLE* phRead, HANDLE* phWrite, bool bChildReads) {
    // CreatePipe makes both ends inheritable with these attributes, and the parent's end is then
    // taken out. If the child inherited the write end of its own input, it would never see the end
    // of that input.
    SECURITY_ATTRIBUTES attributes{sizeof(attributes), nullptr, TRUE};
    if (CreatePipe(phRead, phWrite, &attributes, 1 << 20) == 0) return false;
    SetHandleInformation(bChildReads ? *phWrite : *phRead, HANDLE_FLAG_INHERIT, 0);
    return true;
}

// The child's end of an output stream: a new file when a path is given, else a pipe read by the parent.
bool MakeOutput(const std::string& path, ChildStream* pStream, HANDLE* phChild) {
    // With a path, pStream->hRead stays null, so the pump passes over this stream and ChildOutOpen
    // is false from the start.
    if (path.empty()) return MakePipe(&pStream->hRead, phChild, false);
    SECURITY_ATTRIBUTES attributes{sizeof(attributes), nullptr, TRUE};
    *phChild = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &attributes,
                           CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    return *phChild != INVALID_HANDLE_VALUE;
}

// The two halves form one 64-bit count of 100-nanosecond units, hence the division by ten million.
// A high half of 1 and a low half of 0 give about 429.5 seconds.
double Seconds(const FILETIME& time) {
    const ULONGLONG n = (static_cast<ULONGLONG>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    return static_cast<double>(n) / 1e7;
}

}  // namespace

ChildProcess* ChildStart(const ChildOptions& options, std::string* pError) {
    auto* pChild = new ChildProcess;
    std::string environment = BuildEnvironment(options);
    HANDLE hChildIn = nullptr, hChildOut = nullptr, hChildErr = nullptr;
    // The calls run from left to right and stop at the first failure, so later handles may still
    // be null. CloseIf passes over those in the cleanup.
    if (!MakePipe(&hChildIn, &pChild->hIn, true) || !MakeOutput(options.outPath, &pChild->out, &hChildOut) ||
        !MakeOutput(options.errPath, &pChild->err, &hChildErr)) {
        *pError = "CreatePipe failed: " + std::to_string(GetLastError());
        for (HANDLE* ph : {&hChildIn, &hChildOut, &hChildErr, &pChild->hIn, &pChild->out.hRead, &pChild->err.hRead}) {
            CloseIf(*ph);
        }
        delete pChild;
        return nullptr;
    }
    const std::string program = FullPath(options.program);
    // The program is also the first word of the command line, because the child's runtime takes
    // argv[0] from there.
    std::string commandLine = QuoteArgument(program);
    for (const std::string& arg : options.args) {
        commandLine.push_back(' ');
        commandLine.append(QuoteArgument(arg));
    }
    STARTUPINFOA startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = options.nStdin != -1 ? reinterpret_cast<HANDLE>(options.nStdin) : hChildIn;
    startup.hStdOutput = hChildOut;
    startup.hStdError = hChildErr;
    PROCESS_INFORMATION info{};
    // Handle inheritance must be on for the standard handles to reach the child. The command line
    // is passed as writable memory, and the environment is an ANSI block, as no Unicode flag is
    // given.
    const BOOL bStarted = CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0,
                                         environment.data(), options.dir.empty() ? nullptr : options.dir.c_str(),
                                         &startup, &info);
    // The child has its own copies now. While the parent kept the write ends open, the output
    // pipes would never report that the writer had gone.
    CloseIf(hChildIn);
    CloseIf(hChildOut);
    CloseIf(hChildErr);
    if (bStarted == 0) {
        *pError = "CreateProcess " + program + " failed: " + std::to_string(GetLastError());
        CloseIf(pChild->hIn);
        CloseIf(pChild->out.hRead);
        CloseIf(pChild->err.hRead);
        delete pChild;
        return nullptr;
    }
    // Only the process handle is needed later, for waiting, the exit code and the times.
    CloseHandle(info.hThread);
    pChild->hProcess = info.hProcess;
    pChild->nId = info.dwProcessId;
    // The caller's handle serves as standard input, so nothing would read from this pipe. With it
    // closed, ChildWrite returns false for any text that is not empty.
    if (options.nStdin != -1) CloseIf(pChild->hIn);
    return pChild;
}

int ChildId(const ChildProcess* pChild) { return static_cast<int>(pChild->nId); }

bool ChildWrite(ChildProcess* pChild, const std::string& text) {
    size_t done = 0;
    while (done < text.size() && pChild->hIn != nullptr) {
        DWORD cbWritten = 0;
        const DWORD cbWant = static_cast<DWORD>(text.size() - done);
        // Fails when the child has closed its input or ended. A partial write is continued by the
        // loop.
        if (WriteFile(pChild->hIn, text.data() + done, cbWant, &cbWritten, nullptr) == 0) return false;
        done += cbWritten;
    }
    return done == text.size();
}

void ChildCloseInput(ChildProcess* pChild) { CloseIf(pChild->hIn); }

void ChildPump(ChildProcess* pChild, int nWaitMs) {
    const bool bOut = PumpStream(pChild->out);
    const bool bErr = PumpStream(pChild->err);
    // The wait is one short sleep of at most 5 ms, not the whole nWaitMs, so callers have to loop.
    // With both streams closed it returns at once.
    if (!bOut && !bErr && nWaitMs > 0 && (pChild->out.hRead != nullptr || pChild->err.hRead != nullptr)) {
        Sleep(static_cast<DWORD>(nWaitMs < 5 ? nWaitMs : 5));
    }
}

const std::string& ChildOut(const ChildProcess* pChild) { return pChild->out.text; }
const std::string& ChildErr(const ChildProcess* pChild) { return pChild->err.text; }
bool ChildOutOpen(const ChildProcess* pChild) { return pChild->out.hRead != nullptr; }

// A timeout of 0 only queries the state. The handle stays signalled after the end, so asking does
// not use anything up.
bool ChildRunning(ChildProcess* pChild) { return WaitForSingleObject(pChild->hProcess, 0) == WAIT_TIMEOUT; }

ChildEnd ChildFinish(ChildProcess* pChild, int nDeadlineMs) {
    ChildCloseInput(pChild);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(nDeadlineMs);
    ChildEnd end;
    DWORD nExitCode = static_cast<DWORD>(-1);
    for (;;) {
        // Pumped on each round so that a child with much output does not block on a full pipe. The
        // pause of up to 5 ms comes from the wait on the process below.
        ChildPump(pChild, 0);
        if (WaitForSingleObject(pChild->hProcess, 5) == WAIT_OBJECT_0) break;
        if (nDeadlineMs >= 0 && std::chrono::steady_clock::now() >= deadline) {
            end.bTimedOut = true;
            // 137 is the status a POSIX run reports after SIGKILL, 128 + 9, so a timed-out child
            // looks the same on both platforms. Termination is asynchronous, hence the second wait
            // before the exit code is read.
            TerminateProcess(pChild->hProcess, 137);
            WaitForSingleObject(pChild->hProcess, INFINITE);
            break;
        }
    }
    GetExitCodeProcess(pChild->hProcess, &nExitCode);
    FILETIME created{}, exited{}, kernel{}, user{};
    if (GetProcessTimes(pChild->hProcess, &created, &exited, &kernel, &user) != 0) {
        end.dUserSeconds = Seconds(user);
        end.dSysSeconds = Seconds(kernel);
    }
    // Last use of the process handle: exit code and times must be fetched before this. The pipes
    // may still hold output written just before the end, which the next loop collects before the
    // texts are moved out.
    CloseIf(pChild->hProcess);
    while (pChild->out.hRead != nullptr || pChild->err.hRead != nullptr) ChildPump(pChild, 5);
    end.nExitStatus = static_cast<int>(nExitCode);
    end.out = std::move(pChild->out.text);
    end.err = std::move(pChild->err.text);
    delete pChild;
    return end;
}

// Runs the text through the same conversion as the pipes. A CR at the very end has no byte after
// it to release it, so it is added here.
std::string ChildTextLf(const std::string& text) {
    ChildStream stream;
    AppendNormalized(stream, text.data(), text.size());
    if (stream.bPendingCr) stream.text.push_back('\r');
    return stream.text;
}

std::string ChildMakeTempDir(const char* pszPrefix) {
    // Shared by all calls in the process and atomic, so two folders asked for within the same
    // clock tick get different names, also from different threads.
    static std::atomic<unsigned> s_nCounter{0};
    char szTemp[MAX_PATH + 1] = {};
    const DWORD cch = GetTempPathA(sizeof(szTemp), szTemp);
    std::string root = cch > 0 && cch < sizeof(szTemp) ? std::string(szTemp) : std::string(".\\");
    for (;;) {
        const std::string dir = root + pszPrefix + std::to_string(GetCurrentProcessId()) + "-" +
                                std::to_string(GetTickCount64()) + "-" + std::to_string(s_nCounter++);
        if (CreateDirectoryA(dir.c_str(), nullptr) != 0) return dir;
        // Only a name that is already taken is worth another try, and the counter has moved on by
        // then. Any other error would repeat forever, so the root is returned.
        if (GetLastError() != ERROR_ALREADY_EXISTS) return root;
    }
}

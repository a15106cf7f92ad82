// End-to-end runs of the built program against the virtual board, on Windows: the program runs as a
// child process with pipes for its standard streams.
#include <windows.h>
#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>
#include "support/e2e.h"

// Text written by a Windows program in text mode ends its lines with CR LF; the harness hands the
// tests LF only, so they compare the same text on every platform. A CR that is not followed by LF is
// kept.
struct E2eStream {
    // One output pipe and the text decoded from it so far. A null hRead means the pipe is closed,
    // and the loops that wait for output end on that.
    HANDLE hRead = nullptr;
    std::string text;
    // Set when the last byte seen was a CR whose successor has not arrived yet. It lives in the
    // stream because a CR LF pair can be split between two reads.
    bool bPendingCr = false;
};

struct E2eProcess {
    // Stays null when the program did not start; FinishProgram then skips the wait and reports
    // exit status -1.
    HANDLE hProcess = nullptr;
    HANDLE hIn = nullptr;
    E2eStream out;
    E2eStream err;
    std::string dir;
    std::string logPath;
    // Counted from started, so the time a test spends between StartProgram and FinishProgram uses
    // it up too.
    int nTimeoutMs = 30000;
    bool bTimedOut = false;
    std::chrono::steady_clock::time_point started;
};

namespace {

// Resets the caller's handle to null, so closing it a second time does nothing.
void CloseIf(HANDLE& hHandle) {
    if (hHandle != nullptr && hHandle != INVALID_HANDLE_VALUE) CloseHandle(hHandle);
    hHandle = nullptr;
}

void AppendNormalized(E2eStream& stream, const char* pData, size_t cbData) {
    for (size_t i = 0; i < cbData; ++i) {
        const char c = pData[i];
        // The held CR is settled by the byte after it: dropped before LF, written out before
        // anything else. CR CR LF therefore becomes CR LF, since the second CR releases the first
        // and is then held itself.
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

std::string NormalizeLineEnds(const std::string& text) {
    E2eStream stream;
    AppendNormalized(stream, text.data(), text.size());
    // No further byte can settle a CR at the very end, so it is kept as a lone CR.
    if (stream.bPendingCr) stream.text.push_back('\r');
    return stream.text;
}

// Reads what the pipe holds now without blocking; closes it once the writer has gone. True when
// something was read.
bool PumpStream(E2eStream& stream) {
    if (stream.hRead == nullptr) return false;
    bool bGot = false;
    for (;;) {
        DWORD cbAvailable = 0;
        // Peeking still succeeds while unread bytes remain after the writer has gone, and fails
        // once the pipe is both empty and broken. Closing on failure therefore loses no output.
        if (PeekNamedPipe(stream.hRead, nullptr, 0, nullptr, &cbAvailable, nullptr) == 0) {
            if (stream.bPendingCr) stream.text.push_back('\r');
            stream.bPendingCr = false;
            CloseIf(stream.hRead);
            return bGot;
        }
        if (cbAvailable == 0) return bGot;
        char buf[65536];
        DWORD cbRead = 0;
        // Asking for no more than the peek reported keeps ReadFile from blocking on a child that
        // is alive but silent.
        const DWORD cbWant = cbAvailable < sizeof(buf) ? cbAvailable : static_cast<DWORD>(sizeof(buf));
        if (ReadFile(stream.hRead, buf, cbWant, &cbRead, nullptr) == 0) continue;
        AppendNormalized(stream, buf, cbRead);
        bGot = bGot || cbRead > 0;
    }
}

// Reads whatever is ready on stdout/stderr, waiting up to nWaitMs when nothing is.
void PumpOutput(E2eProcess* p, int nWaitMs) {
    const bool bOut = PumpStream(p->out);
    const bool bErr = PumpStream(p->err);
    if (!bOut && !bErr && nWaitMs > 0 && (p->out.hRead != nullptr || p->err.hRead != nullptr)) {
        // The sleep is capped at 5 ms because new output does not cut it short; WaitForOutput's 20
        // ms also becomes 5, and its loop comes round again.
        Sleep(static_cast<DWORD>(nWaitMs < 5 ? nWaitMs : 5));
    }
}

bool Expired(const E2eProcess* p) {
    return std::chrono::steady_clock::now() - p->started > std::chrono::milliseconds(p->nTimeoutMs);
}

// Quotes one argument the way the C runtime splits a command line.
std::string QuoteArgument(const std::string& arg) {
    // Backslashes alone need no quoting, as they are special only in front of a quote. An empty
    // argument must become "" or it would vanish from the command line.
    if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string::npos) return arg;
    std::string quoted = "\"";
    size_t nBackslashes = 0;
    for (const char c : arg) {
        if (c == '\\') {
            ++nBackslashes;
            continue;
        }
        if (c == '"') {
            // Backslashes before a quote are doubled and one more escapes the quote itself: a\"b
            // has one, so three are written before the quote.
            quoted.append(nBackslashes * 2 + 1, '\\');
        } else {
            quoted.append(nBackslashes, '\\');
        }
        nBackslashes = 0;
        quoted.push_back(c);
    }
    quoted.append(nBackslashes * 2, '\\');
    quoted.push_back('"');
    return quoted;
}

std::string ProgramPath() {
    char szFull[MAX_PATH * 2] = {};
    const DWORD cch = GetFullPathNameA(VORN_PROGRAM_PATH, sizeof(szFull), szFull, nullptr);
    // When the buffer is too small the call returns the size it needs, so a result not below the
    // buffer size means szFull holds no usable path.
    return cch > 0 && cch < sizeof(szFull) ? std::string(szFull) : std::string(VORN_PROGRAM_PATH);
}

bool StartsWith(const char* pszText, const char* pszPrefix) {
    // Compared without regard to case, as Windows treats environment names.
    return _strnicmp(pszText, pszPrefix, std::strlen(pszPrefix)) == 0;
}

// The test's environment without ZEMSIM_* and TZ, then the run's own entries, as a CreateProcess block.
std::string BuildEnvironment(const std::vector<std::string>& extra) {
    std::string block;
    char* pBlock = GetEnvironmentStringsA();
    // The block is a run of NUL-terminated strings ended by an empty one, which is what stops the
    // loop.
    for (const char* p = pBlock; p != nullptr && *p != '\0'; p += std::strlen(p) + 1) {
        if (StartsWith(p, "ZEMSIM_") || StartsWith(p, "TZ=")) continue;
        block.append(p).push_back('\0');
    }
    if (pBlock != nullptr) FreeEnvironmentStringsA(pBlock);
    for (const std::string& entry : extra) block.append(entry).push_back('\0');
    block.push_back('\0');
    return block;
}

// A pipe whose one end the child inherits.
bool MakePipe(HANDLE* phRead, HANDLE* phWrite, bool bChildReads) {
    SECURITY_ATTRIBUTES attributes{sizeof(attributes), nullptr, TRUE};
    if (CreatePipe(phRead, phWrite, &attributes, 1 << 20) == 0) return false;
    // Both ends were created inheritable. If the child also inherited the write end of its own
    // stdin, closing hIn here would never give it end of file.
    SetHandleInformation(bChildReads ? *phWrite : *phRead, HANDLE_FLAG_INHERIT, 0);
    return true;
}

}  // namespace

std::string MakeTempDir(void) {
    static std::atomic<unsigned> s_nCounter{0};
    char szTemp[MAX_PATH + 1] = {};
    const DWORD cch = GetTempPathA(sizeof(szTemp), szTemp);
    std::string root = cch > 0 && cch < sizeof(szTemp) ? std::string(szTemp) : std::string(".\\");
    for (;;) {
        const std::string dir = root + "vornburst-e2e-" + std::to_string(GetCurrentProcessId()) + "-" +
                                std::to_string(GetTickCount64()) + "-" + std::to_string(s_nCounter++);
        // A name already taken is retried with the next counter value; with other errors the temp
        // root itself is returned.
        if (CreateDirectoryA(dir.c_str(), nullptr) != 0) return dir;
        if (GetLastError() != ERROR_ALREADY_EXISTS) return root;
    }
}

void WriteFileText(const std::string& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
}

// A file that cannot be opened reads as empty text, so a run that wrote no log yields an empty
// log.
std::string ReadFileText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    return content.str();
}

// Counts matches that do not overlap: "aa" occurs twice in "aaaa". An empty search text returns 0
// at once, since the search position would never advance.
size_t CountOccurrences(const std::string& text, const std::string& what) {
    if (what.empty()) return 0;
    size_t n = 0;
    for (size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + what.size())) ++n;
    return n;
}

// Returns an object even when starting fails, with the failure recorded in the test. FinishProgram
// takes ownership of it and deletes it.
E2eProcess* StartProgram(const E2eOptions& options) {
    auto* p = new E2eProcess;
    p->dir = MakeTempDir();
    p->logPath = p->dir + "\\VornBurstEx.log";
    p->nTimeoutMs = options.nTimeoutMs;
    std::vector<std::string> extra{"TZ=UTC"};
    if (!options.scenario.empty()) {
        WriteFileText(p->dir + "\\scenario.txt", options.scenario);
        extra.push_back("ZEMSIM_SCENARIO=" + p->dir + "\\scenario.txt");
    }
    for (const std::string& entry : options.env) extra.push_back(entry);
    std::string environment = BuildEnvironment(extra);

    HANDLE hChildIn = nullptr, hChildOut = nullptr, hChildErr = nullptr;
    if (!MakePipe(&hChildIn, &p->hIn, true) || !MakePipe(&p->out.hRead, &hChildOut, false) ||
        !MakePipe(&p->err.hRead, &hChildErr, false)) {
        ADD_FAILURE() << "CreatePipe failed: " << GetLastError();
        return p;
    }
    const std::string program = ProgramPath();
    std::string commandLine = QuoteArgument(program);
    for (const std::string& arg : options.args) {
        commandLine.push_back(' ');
        commandLine.append(QuoteArgument(arg));
    }

    STARTUPINFOA startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = hChildIn;
    startup.hStdOutput = hChildOut;
    startup.hStdError = hChildErr;
    PROCESS_INFORMATION info{};
    p->started = std::chrono::steady_clock::now();
    // Handle inheritance must be on for the three standard handles to reach the child. The command
    // line is passed as a writable buffer because the API asks for one.
    const BOOL bStarted = CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0,
                                         environment.data(), p->dir.c_str(), &startup, &info);
    // The parent has to drop its copies of the child's ends: while it held a write end, the pipe
    // would never break and PumpStream would never see the end of the output.
    CloseIf(hChildIn);
    CloseIf(hChildOut);
    CloseIf(hChildErr);
    if (bStarted == 0) {
        ADD_FAILURE() << "CreateProcess " << program << " failed: " << GetLastError();
        CloseIf(p->hIn);
        CloseIf(p->out.hRead);
        CloseIf(p->err.hRead);
        return p;
    }
    CloseHandle(info.hThread);
    p->hProcess = info.hProcess;
    if (!options.stdinText.empty()) SendKeys(p, options.stdinText);
    return p;
}

// A write may take only part of the text, so the rest is sent in further rounds. A failed write,
// as when the child has closed its stdin, ends the sending silently.
void SendKeys(E2eProcess* p, const std::string& keys) {
    size_t done = 0;
    while (done < keys.size() && p->hIn != nullptr) {
        DWORD cbWritten = 0;
        const DWORD cbWant = static_cast<DWORD>(keys.size() - done);
        if (WriteFile(p->hIn, keys.data() + done, cbWant, &cbWritten, nullptr) == 0) break;
        done += cbWritten;
    }
}

// Counts over everything written to stdout since the start, so waiting for a prompt's second
// appearance needs nOccurrences 2. The text is checked before the deadline and the closed pipe, so
// output already collected still counts.
bool WaitForOutput(E2eProcess* p, const std::string& text, int nTimeoutMs, size_t nOccurrences) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(nTimeoutMs);
    for (;;) {
        if (CountOccurrences(p->out.text, text) >= nOccurrences) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        if (p->out.hRead == nullptr) return false;
        PumpOutput(p, 20);
    }
}

std::string CurrentOutput(E2eProcess* p) {
    PumpOutput(p, 0);
    return p->out.text;
}

std::string ProcessDir(E2eProcess* p) { return p->dir; }

E2eResult FinishProgram(E2eProcess* p) {
    // End of file on stdin comes first, so a program that reads until its input ends can finish.
    CloseIf(p->hIn);
    E2eResult result;
    DWORD nExitCode = static_cast<DWORD>(-1);
    if (p->hProcess != nullptr) {
        for (;;) {
            // Output must be drained while waiting: a child blocked on a full pipe would never
            // exit.
            PumpOutput(p, 0);
            if (WaitForSingleObject(p->hProcess, 5) == WAIT_OBJECT_0) break;
            if (Expired(p)) {
                p->bTimedOut = true;
                TerminateProcess(p->hProcess, 137);
                // Termination is only requested by the call above; waiting for it makes the exit
                // code read below the final one, 137.
                WaitForSingleObject(p->hProcess, INFINITE);
                break;
            }
        }
        GetExitCodeProcess(p->hProcess, &nExitCode);
        CloseIf(p->hProcess);
    }
    while (p->out.hRead != nullptr || p->err.hRead != nullptr) PumpOutput(p, 5);
    result.nExitStatus = static_cast<int>(nExitCode);
    result.out = p->out.text;
    result.err = p->err.text;
    result.bTimedOut = p->bTimedOut;
    result.dir = p->dir;
    // Read only after the process has ended, so the log is complete, and normalized like the two
    // streams.
    result.log = NormalizeLineEnds(ReadFileText(p->logPath));
    delete p;
    return result;
}

E2eResult RunProgram(const E2eOptions& options) { return FinishProgram(StartProgram(options)); }

// Looks at stderr only. Both checks are non-fatal, so a run that timed out and also printed a
// report shows both.
void ExpectNoSanitizerReport(const E2eResult& result) {
    for (const char* pszMarker : {"Sanitizer", "runtime error:", "LeakSanitizer"}) {
        EXPECT_EQ(std::string::npos, result.err.find(pszMarker)) << "sanitizer report:\n" << result.err;
    }
    EXPECT_FALSE(result.bTimedOut) << "the program did not end in time";
}

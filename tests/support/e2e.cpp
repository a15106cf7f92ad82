// End-to-end runs of the built program against the virtual board, on the child-process runner.
// SPDX-License-Identifier: MIT
#include "support/e2e.h"
#include <gtest/gtest.h>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>
#include <utility>
#include "support/child_process.h"
#ifndef _WIN32
#include <signal.h>
#include <sys/types.h>
#endif

namespace {

#ifdef _WIN32
const std::string kSep = "\\";
#else
const std::string kSep = "/";
#endif

}  // namespace

// State of one run, made by StartProgram and freed by FinishProgram, so the pointer is dead after
// that call. A failed start still yields an object with a null pChild, and the calls that reach
// for the child check for it.
struct E2eProcess {
    ChildProcess* pChild = nullptr;   // null when the program could not be started
    std::string dir;
    std::string logPath;
    int nTimeoutMs = 30000;
    std::chrono::steady_clock::time_point started;
};

std::string MakeTempDir(void) { return ChildMakeTempDir("vornburst-e2e-"); }

// Binary mode writes the bytes as given, so a scenario or test file has the same content on every
// platform. Existing content is replaced.
void WriteFileText(const std::string& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
}

// A file that cannot be opened reads as "", which is how a run without a log ends up with an empty
// result.log.
std::string ReadFileText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    return content.str();
}

// Matches do not overlap: "aa" is found twice in "aaaa" and once in "aaa". An empty text counts as
// 0, since the search would otherwise find it at the same place forever.
size_t CountOccurrences(const std::string& text, const std::string& what) {
    if (what.empty()) return 0;
    size_t n = 0;
    for (size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + what.size())) ++n;
    return n;
}

E2eProcess* StartProgram(const E2eOptions& options) {
    auto* p = new E2eProcess;
    p->dir = MakeTempDir();
    p->logPath = p->dir + kSep + "VornBurstEx.log";
    p->nTimeoutMs = options.nTimeoutMs;
    ChildOptions child;
    child.program = VORN_PROGRAM_PATH;
    child.args = options.args;
    child.dir = p->dir;
    // These prefixes filter the parent's entries only. The simulator settings of the calling shell
    // cannot leak into a run, and TZ=UTC below becomes the one TZ entry unless options.env adds
    // another.
    child.dropEnv = {"ZEMSIM_", "TZ="};
    child.env = {"TZ=UTC"};
    if (!options.scenario.empty()) {
        WriteFileText(p->dir + kSep + "scenario.txt", options.scenario);
        child.env.push_back("ZEMSIM_SCENARIO=" + p->dir + kSep + "scenario.txt");
    }
    for (const std::string& entry : options.env) child.env.push_back(entry);
    std::string error;
    // The clock starts before the child does, so the time limit in FinishProgram covers the whole
    // run, start included.
    p->started = std::chrono::steady_clock::now();
    p->pChild = ChildStart(child, &error);
    // The failure is recorded without ending the test, and the caller still gets an object it must
    // pass to FinishProgram.
    if (p->pChild == nullptr) ADD_FAILURE() << error;
    if (!options.stdinText.empty()) SendKeys(p, options.stdinText);
    return p;
}

int ProcessId(E2eProcess* p) { return p->pChild != nullptr ? ChildId(p->pChild) : -1; }

#ifndef _WIN32
bool StallProgram(E2eProcess* p, int nMs) {
    const int nPid = ProcessId(p);
    // ProcessId gives -1 for a program that did not start, and kill would take a pid of -1 or 0 as
    // a whole set of processes, so both are turned away first.
    if (nPid <= 0 || kill(static_cast<pid_t>(nPid), SIGSTOP) != 0) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(nMs));
    return kill(static_cast<pid_t>(nPid), SIGCONT) == 0;
}
#endif

void SendKeys(E2eProcess* p, const std::string& keys) {
    // The result of the write is dropped: keys sent to a program that has ended are lost, and the
    // test notices through the output it then waits for.
    if (p->pChild != nullptr) ChildWrite(p->pChild, keys);
}

bool WaitForOutput(E2eProcess* p, const std::string& text, int nTimeoutMs, size_t nOccurrences) {
    if (p->pChild == nullptr) return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(nTimeoutMs);
    for (;;) {
        // Occurrences are counted over all the output since the start, not since the last call.
        // The count comes before the deadline and end-of-pipe checks, so text that is already
        // there succeeds even with a timeout of 0, and so does text that came just before the pipe
        // closed.
        if (CountOccurrences(ChildOut(p->pChild), text) >= nOccurrences) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        if (!ChildOutOpen(p->pChild)) return false;
        ChildPump(p->pChild, 20);
    }
}

std::string CurrentOutput(E2eProcess* p) {
    if (p->pChild == nullptr) return "";
    // One pump without waiting picks up what is already in the pipe, so the copy is a snapshot and
    // more may follow.
    ChildPump(p->pChild, 0);
    return ChildOut(p->pChild);
}

std::string ProcessDir(E2eProcess* p) { return p->dir; }

E2eResult FinishProgram(E2eProcess* p) {
    E2eResult result;
    if (p->pChild != nullptr) {
        const auto elapsed = std::chrono::steady_clock::now() - p->started;
        const auto nElapsedMs = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
        // The limit runs from the start of the program: with 30000 ms allowed and 12000 ms gone,
        // 18000 are left. A spent limit becomes 0 and not a negative number, which ChildFinish
        // would take as no deadline.
        const int nLeftMs = nElapsedMs >= p->nTimeoutMs ? 0 : p->nTimeoutMs - static_cast<int>(nElapsedMs);
        ChildEnd end = ChildFinish(p->pChild, nLeftMs);
        result.out = std::move(end.out);
        result.err = std::move(end.err);
        result.nExitStatus = end.nExitStatus;
        result.bTimedOut = end.bTimedOut;
    }
    result.dir = p->dir;
    // Read only after ChildFinish has seen the program end, so the log is complete.
    result.log = ChildTextLf(ReadFileText(p->logPath));
    delete p;
    return result;
}

E2eResult RunProgram(const E2eOptions& options) { return FinishProgram(StartProgram(options)); }

E2eResult E2eRunKeys(const std::string& keys, const std::string& scenario, const std::vector<std::string>& args) {
    E2eOptions options;
    options.args = args;
    options.scenario = scenario;
    options.stdinText = keys;
    E2eResult result = RunProgram(options);
    // Checked before the status, so a sanitizer report is shown along with the bad exit status it
    // may cause. Both are expectations that let the run go on, and the caller gets the result
    // either way.
    ExpectNoSanitizerReport(result);
    EXPECT_EQ(0, result.nExitStatus);
    return result;
}

std::string E2eAfterStartup(const std::string& text) {
    const size_t nPos = text.find(kE2ePressH);
    return nPos == std::string::npos ? "" : text.substr(nPos + kE2ePressH.size());
}

std::string E2ePseudoRandomBytes(size_t n, uint32_t nSeed) {
    std::string bytes(n, '\0');
    uint32_t x = nSeed;
    for (size_t i = 0; i < n; ++i) {
        // The unsigned arithmetic wraps modulo 2^32, which gives the same bytes on every platform.
        // The top byte is used because the low bits of such a generator repeat quickly. Seed 0
        // gives x = 1013904223 and a first byte of 60.
        x = x * 1664525u + 1013904223u;
        bytes[i] = static_cast<char>(x >> 24);
    }
    return bytes;
}

std::string E2eDropErrorLines(std::string text) {
    // Searching from the start again ends because "<ERROR>" does not contain "ERROR(". An error
    // with no exit question after it stops the loop, and the rest stays as it is.
    for (size_t nPos = text.find("ERROR("); nPos != std::string::npos; nPos = text.find("ERROR(")) {
        const size_t nEnd = text.find(kE2eExitQuestion, nPos);
        if (nEnd == std::string::npos) break;
        text.replace(nPos, nEnd + kE2eExitQuestion.size() - nPos, "<ERROR>");
    }
    return text;
}

void ExpectNoSanitizerReport(const E2eResult& result) {
    for (const char* pszMarker : {"Sanitizer", "runtime error:", "LeakSanitizer"}) {
        EXPECT_EQ(std::string::npos, result.err.find(pszMarker)) << "sanitizer report:\n" << result.err;
    }
    EXPECT_FALSE(result.bTimedOut) << "the program did not end in time";
}

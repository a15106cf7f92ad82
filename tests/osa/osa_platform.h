// What the OS-layer tests written once for both platforms (osa_test.cpp) need of each platform's own test
// file (osa_posix_test.cpp, osa_win32_test.cpp): a child run with a pipe as its standard input, and the
// facts in which the platforms differ.
// SPDX-License-Identifier: MIT
#pragma once
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

struct OsaChildResult {
    std::string out;        // line ends as LF
    std::string err;
    int nExitStatus = -1;   // -1 unless it exited
    int nSignal = 0;        // the signal that ended it (POSIX), else 0
    bool bTimedOut = false;
};

struct ChildProcess;

// A run of this binary in child mode (osa_child.h), its output going to files in a folder of its own.
struct OsaChild {
    ChildProcess* pProcess = nullptr;
    int nPid = -1;
    std::string dir;
};

// Starts the child with nStdin (a POSIX descriptor, or a Windows handle it may inherit) as its standard
// input; a child that could not start has no process, and finishing it gives a timed-out result.
OsaChild OsaTestStartChild(const std::string& ops, const char* pszScript, intptr_t nStdin);
// True once the child's output holds text (line ends as LF); false after 20 s.
bool OsaTestWaitForOutput(const OsaChild& child, const std::string& text);
// Waits up to 20 s for the child to end, then reads and removes its folder.
OsaChildResult OsaTestFinishChild(OsaChild& child);

// Platform: this binary's path, and a new empty folder for a child's files.
std::string OsaTestSelfPath(void);
std::string OsaTestMakeFolder(void);

// Runs this binary in child mode (osa_child.h) with a pipe holding stdinText as its standard input; the
// pipe is closed after the text unless bKeepOpen, in which case it stays open until the child has ended.
OsaChildResult OsaTestRunWithPipe(const std::string& ops, const char* pszScript, const std::string& stdinText,
                                  bool bKeepOpen = false);

// The whole of a file the child wrote; empty when there is none.
inline std::string OsaTestReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Console output as the tests compare it: line ends as LF.
std::string OsaTestLines(const std::string& text);

// The calling thread as the platform names it.
uint64_t OsaTestThreadId(void);

struct OsaTestTime {
    int64_t nSeconds;
    int nYear, nMonth, nDay, nHour, nMinute, nSecond;  // nYear 0: no time (null) expected
};

struct OsaTestPlatform {
    const char* pszPipeInitLine;          // what the child's 'i' prints with a pipe as its input
    char cEraseKey;                       // the key that takes back the last character of a line
    std::vector<OsaTestTime> timeLimits;  // the local times at the edges of the platform's C library
};
extern const OsaTestPlatform kOsaTestPlatform;

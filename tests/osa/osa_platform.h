// What the OS-layer tests written once for both platforms (osa_test.cpp) need of each platform's own test
// file (osa_posix_test.cpp, osa_win32_test.cpp): a child run with a pipe as its standard input, and the
// facts in which the platforms differ.
// SPDX-License-Identifier: MIT
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct OsaChildResult {
    std::string out;        // line ends as LF
    std::string err;
    int nExitStatus = -1;   // -1 unless it exited
    int nSignal = 0;        // the signal that ended it (POSIX), else 0
    bool bTimedOut = false;
};

// Runs this binary in child mode (osa_child.h) with a pipe holding stdinText as its standard input; the
// pipe is closed after the text unless bKeepOpen, in which case it stays open until the child has ended.
OsaChildResult OsaTestRunWithPipe(const std::string& ops, const char* pszScript, const std::string& stdinText,
                                  bool bKeepOpen = false);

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

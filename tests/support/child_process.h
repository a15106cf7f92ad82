// A child process with its standard streams: the one runner behind the end-to-end tests and the
// benchmark runner. One file per platform: support/posix/child_process.cpp, support/win32/child_process.cpp.
// SPDX-License-Identifier: MIT
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct ChildOptions {
    std::string program;
    std::vector<std::string> args;      // argv[1..]
    std::string dir;                    // working folder; empty: the parent's
    intptr_t nStdin = -1;               // standard input from this descriptor (a POSIX fd, a Windows
                                        // HANDLE the child may inherit) instead of a pipe; -1: a pipe
    std::vector<std::string> dropEnv;   // the parent's entries that start with one of these are left out
    std::vector<std::string> env;       // NAME=VALUE entries added after the parent's
    std::string outPath;                // standard output to this file instead of a pipe
    std::string errPath;                // standard error likewise
};

struct ChildEnd {
    int nExitStatus = -1;      // exit status, or 128 + signal
    int nSignal = 0;           // the signal that ended it (POSIX), else 0
    bool bTimedOut = false;    // killed at the deadline
    double dUserSeconds = 0;   // CPU time the child used
    double dSysSeconds = 0;
    std::string out;           // all the standard output and error pipes held
    std::string err;
};

struct ChildProcess;

// Starts the program; null with *pError set when it cannot.
ChildProcess* ChildStart(const ChildOptions& options, std::string* pError);
int ChildId(const ChildProcess* pChild);
// Writes to the child's standard input; false when it no longer takes it.
bool ChildWrite(ChildProcess* pChild, const std::string& text);
void ChildCloseInput(ChildProcess* pChild);
// Reads what the standard output and error pipes hold, waiting up to nWaitMs when they hold nothing,
// and appends it to the texts below with LF line ends.
void ChildPump(ChildProcess* pChild, int nWaitMs);
const std::string& ChildOut(const ChildProcess* pChild);
const std::string& ChildErr(const ChildProcess* pChild);
// False once the standard output pipe is at its end (or there is none).
bool ChildOutOpen(const ChildProcess* pChild);
// True until the child ends; an ended child is kept for ChildFinish.
bool ChildRunning(ChildProcess* pChild);
// Closes standard input, waits for the end while reading the pipes to their end, and frees pChild. The
// child is killed once nDeadlineMs have passed (negative: no deadline).
ChildEnd ChildFinish(ChildProcess* pChild, int nDeadlineMs);

// A text the program wrote to a file, with the platform's line ends made LF.
std::string ChildTextLf(const std::string& text);
// A fresh empty folder under the temporary folder, its name starting with pszPrefix.
std::string ChildMakeTempDir(const char* pszPrefix);

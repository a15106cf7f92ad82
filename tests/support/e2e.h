// End-to-end runs of the built program against the virtual board.
// SPDX-License-Identifier: MIT
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct E2eOptions {
    std::vector<std::string> args;   // program arguments (argv[1..])
    std::string scenario;            // virtual board scenario text; empty: no scenario file
    std::string stdinText;           // written to the program's standard input (a pipe), then closed
    int nTimeoutMs = 30000;
    std::vector<std::string> env;    // extra NAME=VALUE entries
};

struct E2eResult {
    std::string out;      // standard output
    std::string err;      // standard error
    std::string log;      // VornBurstEx.log in the run folder ("" when absent)
    int nExitStatus = -1; // exit status, or 128 + signal
    bool bTimedOut = false;
    std::string dir;      // the run folder (the program's working directory)
};

// Runs the program in a fresh folder and waits for it to end (killed after nTimeoutMs).
E2eResult RunProgram(const E2eOptions& options);

// An interactive run: standard input stays open for SendKeys until FinishProgram.
struct E2eProcess;
E2eProcess* StartProgram(const E2eOptions& options);
// Waits until standard output holds text at least nOccurrences times; false at the deadline.
bool WaitForOutput(E2eProcess* pProcess, const std::string& text, int nTimeoutMs, size_t nOccurrences = 1);
// Standard output so far.
std::string CurrentOutput(E2eProcess* pProcess);
std::string ProcessDir(E2eProcess* pProcess);
// The program's process id (for signals); -1 when it did not start.
int ProcessId(E2eProcess* pProcess);
void SendKeys(E2eProcess* pProcess, const std::string& keys);
#ifndef _WIN32
// Stops the program (SIGSTOP) for nMs milliseconds, then lets it go on (SIGCONT): a host that gave it no
// CPU for that long. False when it did not start or a signal could not be sent.
bool StallProgram(E2eProcess* pProcess, int nMs);
#endif
// Closes standard input (the program then reads 'q'), waits for the end and frees the process.
E2eResult FinishProgram(E2eProcess* pProcess);

// GoogleTest expectations: no sanitizer report in the program's standard error, and it ended in time.
void ExpectNoSanitizerReport(const E2eResult& result);

// Texts of the program that many end-to-end tests wait for or cut at.
// The eight rows of a condensed gamma report without an error.
inline const std::string kE2eGammaZeroRows = "TS[000]   0000 0000  0000 0000  0000 0000  0000 0000\n"
                                             "TS[032]   0000 0000  0000 0000  0000 0000  0000 0000\n"
                                             "TS[064]   0000 0000  0000 0000  0000 0000  0000 0000\n"
                                             "TS[096]   0000 0000  0000 0000  0000 0000  0000 0000\n"
                                             "TS[128]   0000 0000  0000 0000  0000 0000  0000 0000\n"
                                             "TS[160]   0000 0000  0000 0000  0000 0000  0000 0000\n"
                                             "TS[192]   0000 0000  0000 0000  0000 0000  0000 0000\n"
                                             "TS[224]   0000 0000  0000 0000  0000 0000  0000 0000\n";
inline const std::string kE2ePressH = "Press 'h' for help\n";            // last line of the start-up
inline const std::string kE2eExitQuestion = "Do you want to exit (Y/N) ";  // after an ERROR line

// Runs the program with the keys on standard input (args /TU unless given) and expects a clean end with
// status 0.
E2eResult E2eRunKeys(const std::string& keys, const std::string& scenario = "",
                     const std::vector<std::string>& args = {"/TU"});
// What the commands printed: everything after the start-up's help line; "" when it never came.
std::string E2eAfterStartup(const std::string& text);
// Each failure's ERROR line and exit question become "<ERROR>", whatever the board's code and text.
std::string E2eDropErrorLines(std::string text);

// n bytes of a fixed pseudo-random sequence (a linear congruential generator seeded with nSeed): file
// contents that no pattern in the program could fake.
std::string E2ePseudoRandomBytes(size_t n, uint32_t nSeed);

std::string ReadFileText(const std::string& path);
void WriteFileText(const std::string& path, const std::string& text);
size_t CountOccurrences(const std::string& text, const std::string& what);
// A fresh empty folder under the temp root.
std::string MakeTempDir(void);

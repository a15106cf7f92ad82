// Programs sharing a host: a second program on the log or a results file of a running one is refused
// before it touches them, and the file is free again once the first ended, however it ended.
// SPDX-License-Identifier: MIT
#include <signal.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "support/e2e.h"

namespace {

constexpr int kWaitMs = 60000;   // sanitizer builds start slowly

// A second program run in a folder of its own with args; its result.
E2eResult RunSecond(const std::vector<std::string>& args) {
    E2eOptions options;
    options.args = args;
    options.args.push_back("/Zq");
    return RunProgram(options);
}

// The first program's log and results file, named from another folder; what the second must print.
struct LockCase {
    const char* pszLabel;
    std::vector<std::string> (*pfnArgs)(const std::string& dir);
    std::string (*pfnRefusal)(const std::string& dir);
};

const LockCase kCases[] = {
    {"same log", [](const std::string& dir) { return std::vector<std::string>{"/TU", "/L" + dir + "/VornBurstEx.log"}; },
     [](const std::string& dir) { return "Log file " + dir + "/VornBurstEx.log is in use by another program\n"; }},
    {"same results file",
     [](const std::string& dir) { return std::vector<std::string>{"/TU", "/R" + dir + "/r.json"}; },
     [](const std::string& dir) { return "Results file " + dir + "/r.json is in use by another program\n"; }},
};

// The first program: interactive, its log and results file in dir, up and waiting for keys.
E2eProcess* StartFirstWithResults(const std::string& dir) {
    E2eOptions options;
    options.args = {"/TU", "/L" + dir + "/VornBurstEx.log", "/R" + dir + "/r.json"};
    return StartProgram(options);
}

TEST(StartLocks, SecondProgramOnAFileOfARunningOneIsRefusedAndAcceptedAfterItsEnd) {
    for (const LockCase& c : kCases) {
        for (const bool bKill : {false, true}) {
            SCOPED_TRACE(std::string(c.pszLabel) + (bKill ? ", first killed (kill -9)" : ", first quit"));
            const std::string dir = MakeTempDir();
            E2eProcess* pFirst = StartFirstWithResults(dir);
            ASSERT_TRUE(WaitForOutput(pFirst, kE2ePressH, kWaitMs)) << CurrentOutput(pFirst);

            const E2eResult refused = RunSecond(c.pfnArgs(dir));
            EXPECT_EQ(1, refused.nExitStatus) << refused.out;
            EXPECT_NE(std::string::npos, refused.out.find(c.pfnRefusal(dir))) << refused.out;
            EXPECT_EQ(std::string::npos, refused.out.find("Log file is")) << refused.out;
            ExpectNoSanitizerReport(refused);
            // The first program's log is whole: the refused one neither emptied nor wrote it.
            EXPECT_EQ(0u, ReadFileText(dir + "/VornBurstEx.log").find("Log file is " + dir + "/VornBurstEx.log\n"));

            if (bKill) {
                ASSERT_EQ(0, kill(ProcessId(pFirst), SIGKILL));
            }
            const E2eResult first = FinishProgram(pFirst);
            if (!bKill) {
                EXPECT_EQ(0, first.nExitStatus) << first.out;
            }

            const E2eResult accepted = RunSecond(c.pfnArgs(dir));
            EXPECT_EQ(0, accepted.nExitStatus) << accepted.out;
            EXPECT_NE(std::string::npos, accepted.out.find("Exiting...\n")) << accepted.out;
            ExpectNoSanitizerReport(accepted);
        }
    }
}

// A rack of virtual boards: every program on board 0, each in its own folder, all run side by side.
TEST(StartLocks, ProgramsOnTheSameVirtualBoardNumberInTheirOwnFoldersAllRun) {
    E2eOptions options;
    options.args = {"/TU", "/B0"};
    E2eProcess* pFirst = StartProgram(options);
    ASSERT_TRUE(WaitForOutput(pFirst, kE2ePressH, kWaitMs)) << CurrentOutput(pFirst);
    const E2eResult second = RunSecond({"/TU", "/B0"});
    EXPECT_EQ(0, second.nExitStatus) << second.out;
    EXPECT_EQ(0, FinishProgram(pFirst).nExitStatus);
}

}  // namespace

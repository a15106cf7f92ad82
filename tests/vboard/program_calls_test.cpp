// Virtual board call counts written for a whole program run, with and without a release at the end.
// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <string>
#include "support/e2e.h"

namespace {

TEST(ProgramCallCounts, WrittenAtReleaseAfterANormalQuit) {
    E2eOptions options;
    options.args = {"/TU"};
    options.stdinText = "q";
    options.env = {"ZEMSIM_CALLS=calls.txt"};
    const E2eResult run = RunProgram(options);
    ASSERT_FALSE(run.bTimedOut);
    EXPECT_EQ(0, run.nExitStatus);
    const std::string szCalls = ReadFileText(run.dir + "/calls.txt");
    EXPECT_EQ(0u, szCalls.find("ZemDrvConnectLib 1\nZemDrvReleaseLib 1\nZemDrvGetAttributeValueSz 5\n")) << szCalls;
    EXPECT_NE(std::string::npos, szCalls.find("\nZemDrvOpenPhysicalDevice 11\n")) << szCalls;
    EXPECT_NE(std::string::npos, szCalls.find("\nZemE1SetConfiguration 8\n")) << szCalls;
    EXPECT_EQ(std::string::npos, szCalls.find("ZemT1SetConfiguration")) << szCalls;  // never called
    ExpectNoSanitizerReport(run);
}

TEST(ProgramCallCounts, WrittenAtExitWhenTheProgramEndsWithoutRelease) {
    E2eOptions options;  // no /TU: the board type is refused after the queues exist
    options.env = {"ZEMSIM_CALLS=calls.txt"};
    const E2eResult run = RunProgram(options);
    ASSERT_FALSE(run.bTimedOut);
    EXPECT_EQ(1, run.nExitStatus);
    const std::string szCalls = ReadFileText(run.dir + "/calls.txt");
    EXPECT_NE(std::string::npos, szCalls.find("ZemDrvConnectLib 1\n")) << szCalls;
    EXPECT_NE(std::string::npos, szCalls.find("ZemDrvCreateEventQueue 3\n")) << szCalls;
    EXPECT_EQ(std::string::npos, szCalls.find("ZemDrvReleaseLib")) << szCalls;
    ExpectNoSanitizerReport(run);
}

}  // namespace

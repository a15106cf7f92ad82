// SPDX-License-Identifier: MIT
// The unattended run's progress at its end, its period setting, and /Q on a failed layer 1 poll.
#include <gtest/gtest.h>
#include <string>
#include "run/unattended.h"
#include "support/e2e.h"

namespace {

constexpr int kWaitMs = 60000;

// The progress lines of a run, "run N s" of each.
std::vector<std::string> ProgressRuns(const std::string& text) {
    std::vector<std::string> runs;
    for (size_t nAt = text.find("Progress "); nAt != std::string::npos; nAt = text.find("Progress ", nAt + 1)) {
        const size_t nRun = text.find(": run ", nAt) + 2;
        runs.push_back(text.substr(nRun, text.find(',', nRun) - nRun));
    }
    return runs;
}

}  // namespace

TEST(ProgressPeriod, DigitsOnlyFromOneToSixtyElseTheMinute) {
    struct {
        const char* pszValue;
        int32_t nSeconds;
    } cases[] = {{nullptr, 60}, {"", 60},   {"60", 60}, {"61", 60},  {"1", 1},    {"10", 10},  {"010", 10},
                 {"0", 60},     {"1e1", 60}, {"+5", 60}, {" 5", 60}, {"5 ", 60},  {"0x10", 60}, {"99999999999", 60}};
    for (const auto& c : cases) {
        EXPECT_EQ(c.nSeconds, DemoProgressPeriod(c.pszValue)) << (c.pszValue != nullptr ? c.pszValue : "(not set)");
    }
}

// A run that is no whole number of periods ends with a progress line too, right before its summary.
TEST(RunEndE2e, ProgressLineAtTheEndOfEveryRun) {
    struct {
        const char* pszSeconds;
        const char* pszPeriod;   // null: not set
        std::vector<std::string> runs;
    } cases[] = {{"2", nullptr, {"run 2 s"}}, {"3", "2", {"run 2 s", "run 3 s"}}};
    for (const auto& c : cases) {
        E2eOptions options;
        options.args = {"/TU", std::string("/X") + c.pszSeconds};
        if (c.pszPeriod != nullptr) options.env = {std::string("VORNBURST_PROGRESS_SECONDS=") + c.pszPeriod};
        options.nTimeoutMs = kWaitMs;
        const E2eResult run = RunProgram(options);
        ExpectNoSanitizerReport(run);
        EXPECT_EQ(0, run.nExitStatus) << run.out;
        EXPECT_EQ(c.runs, ProgressRuns(run.out)) << c.pszSeconds;
        const size_t nLast = run.out.rfind("Progress ");
        ASSERT_NE(std::string::npos, nLast);
        EXPECT_EQ(run.out.find('\n', nLast) + 1, run.out.find("Summary of the gamma test:\n")) << run.out;
    }
}

// Under /Q a layer 1 poll that fails is a failed driver call like any: its ERROR line, and the end.
TEST(RunEndE2e, FailedLayerOnePollUnderQEndsTheProgram) {
    E2eOptions options;
    options.args = {"/TU", "/X60", "/Q"};
    options.scenario = "result ZemT1E1GetLayer1Status -5 3\n";
    options.nTimeoutMs = kWaitMs;
    const E2eResult run = RunProgram(options);
    ExpectNoSanitizerReport(run);
    EXPECT_FALSE(run.bTimedOut);
    EXPECT_EQ(1, run.nExitStatus) << run.out;
    const size_t nError = run.out.find("ERROR(");
    ASSERT_NE(std::string::npos, nError) << run.out;
    EXPECT_LT(run.out.find("Unattended test running\n"), nError);
    EXPECT_LT(nError, run.out.find("Disable g_hPhysDevs.hBurst\n"));
    EXPECT_EQ(std::string::npos, run.out.find("Verdict:"));
}

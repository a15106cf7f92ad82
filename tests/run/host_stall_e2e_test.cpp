// SPDX-License-Identifier: MIT
// End-to-end runs on the strict board (real rate, no waiting for a late program) of a host that stops
// the program: the unattended run blames the host (INVALID, status 3) and names what the stop cost, and a
// pattern error the line made after the stop still fails the run (FAIL, status 2).
#ifndef _WIN32
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <cstdlib>
#include <regex>
#include <string>
#include "support/e2e.h"
#include "support/json_file.h"

namespace {

constexpr int kWaitMs = 20000;
constexpr int kRunTimeoutMs = 60000;
constexpr int kStallMs = 200;
// The board's receive ring holds 512 frames (64 ms) and 8 frames arrive every millisecond: a stop of
// kStallMs loses at least the frames that arrived beyond what the ring holds.
constexpr long long kStallFramesLost = kStallMs * 8 - 512;
const std::string kFirstProgress = "Progress ";

struct LostLines {
    int nLines = 0;
    long long nFrames = 0;
};

// The "K frames lost before frame ID ID" lines of text from nFrom on.
LostLines CountLostLines(const std::string& text, size_t nFrom) {
    static const std::regex lost(R"(DemoBurstReceiver\[0\] (\d+) frames lost before frame ID \d+\n)");
    LostLines lines;
    const std::string tail = nFrom < text.size() ? text.substr(nFrom) : "";
    for (auto it = std::sregex_iterator(tail.begin(), tail.end(), lost); it != std::sregex_iterator(); ++it) {
        ++lines.nLines;
        lines.nFrames += std::strtoll((*it)[1].str().c_str(), nullptr, 10);
    }
    return lines;
}

std::string VerdictLine(const std::string& text) {
    const size_t nAt = text.rfind("Verdict: ");
    if (nAt == std::string::npos) return "";
    return text.substr(nAt, text.find('\n', nAt) - nAt);
}

long long SummaryFigure(const std::string& text, const std::string& label) {
    const size_t nAt = text.rfind("\n  " + label);
    if (nAt == std::string::npos) return -1;
    return std::strtoll(text.c_str() + text.find(": ", nAt) + 2, nullptr, 10);
}

struct StalledRun {
    E2eResult result;
    size_t nStallAt = 0;   // the length of standard output when the stop began
};

// An unattended gamma run (or PRBS run with patternArg /P...) of nSeconds on the strict board, stopped for kStallMs once its first progress
// line (one second in) is out.
StalledRun RunStalled(int nSeconds, const std::string& scenarioExtra, const std::string& patternArg = "") {
    E2eOptions options;
    options.args = {"/TU", "/X" + std::to_string(nSeconds), "/Rstall.json"};
    if (!patternArg.empty()) options.args.push_back(patternArg);
    options.scenario = "clock strict\n" + scenarioExtra;
    options.env = {"VORNBURST_PROGRESS_SECONDS=1"};
    options.nTimeoutMs = kRunTimeoutMs;
    StalledRun run;
    E2eProcess* pRun = StartProgram(options);
    const bool bStarted = WaitForOutput(pRun, kFirstProgress, kWaitMs);
    EXPECT_TRUE(bStarted) << CurrentOutput(pRun);
    run.nStallAt = CurrentOutput(pRun).size();
    if (bStarted) {
        EXPECT_TRUE(StallProgram(pRun, kStallMs));
    }
    run.result = FinishProgram(pRun);
    ExpectNoSanitizerReport(run.result);
    return run;
}

std::string JoinedReasons(const nlohmann::json& json) {
    std::string reasons;
    for (const auto& reason : json["reasons"]) reasons += (reasons.empty() ? "" : "; ") + reason.get<std::string>();
    return reasons;
}

}  // namespace

// The stop's lost frames are named and counted as the host's (the receive overruns explain them), with
// the transmit underruns and the idle frames the stop caused; no gamma error. A build that falls behind
// by itself (a sanitizer's) only adds host events of the same kinds.
TEST(HostStallE2e, StoppedProgramIsInvalidNamingTheLostFrames) {
    const StalledRun stalled = RunStalled(3, "");
    const E2eResult& run = stalled.result;
    EXPECT_EQ(3, run.nExitStatus) << run.out;
    const std::string verdict = VerdictLine(run.out);
    const LostLines all = CountLostLines(run.out, 0);
    const LostLines afterStall = CountLostLines(run.out, stalled.nStallAt);
    EXPECT_GE(afterStall.nLines, 1) << run.out;
    EXPECT_GE(afterStall.nFrames, kStallFramesLost) << run.out;
    EXPECT_EQ(all.nFrames, SummaryFigure(run.out, "Frames lost"));
    EXPECT_TRUE(std::regex_match(verdict, std::regex(R"(Verdict: INVALID: the host fell behind: [1-9]\d* receive overruns; )" +
                                                     std::to_string(all.nFrames) +
                                                     R"( frames lost in them; [1-9]\d* transmit underruns(; .*)?)")))
        << verdict << "\n" << run.out;
    EXPECT_EQ(0, SummaryFigure(run.out, "Gamma errors  ")) << run.out;
    // The progress lines after the stop say what the verdict would be: the host's.
    const size_t nLastProgress = run.out.rfind("\nProgress ");
    ASSERT_NE(std::string::npos, nLastProgress);
    EXPECT_NE(std::string::npos, run.out.find(", verdict so far INVALID\n", nLastProgress)) << run.out.substr(nLastProgress);
    const nlohmann::json json = ReadJson(run.dir + "/stall.json");
    EXPECT_EQ("invalid", json["verdict"]);
    EXPECT_EQ(verdict, "Verdict: INVALID: the host fell behind: " + JoinedReasons(json));
    EXPECT_EQ(all.nFrames, json["frame_ref"]["frames_lost"].get<long long>());
    EXPECT_EQ(0, json["gamma"]["errors_total"].get<long long>());
}

// The same stop with a byte the line corrupted well after it: the pattern error is the line's, so the run
// fails, and the host's events are named beside it. Reads with data come 62.5 a second (more when a read
// again finds a few frames): read 400 comes some seconds after the stop, before the end of the run.
TEST(HostStallE2e, PatternErrorAfterTheStopStillFails) {
    const StalledRun stalled = RunStalled(8, "rx 400 flip 17 0x01\n");
    const E2eResult& run = stalled.result;
    EXPECT_EQ(2, run.nExitStatus) << run.out;
    const std::string verdict = VerdictLine(run.out);
    EXPECT_EQ(0u, verdict.find("Verdict: FAIL: 2 gamma errors at Li 1 timeslot 2; ")) << verdict << "\n" << run.out;
    EXPECT_NE(std::string::npos, verdict.find(" receive overruns; ")) << verdict;
    EXPECT_NE(std::string::npos, verdict.find(" frames lost in them")) << verdict;
    EXPECT_NE(std::string::npos, run.out.find("  Gamma errors per Li   : 0 2 0 0 0 0 0 0\n")) << run.out;
    // The premise: the corrupted buffer came in after the stop's lost frames were named, so none of it
    // was among them (a progress line after the lost frames still counted no pattern error).
    const size_t nLostAt = run.out.find(" frames lost before frame ID ", stalled.nStallAt);
    const size_t nLastCleanAt = run.out.rfind(", pattern errors 0, ");
    ASSERT_NE(std::string::npos, nLostAt) << run.out;
    ASSERT_NE(std::string::npos, nLastCleanAt) << run.out;
    EXPECT_LT(nLostAt, nLastCleanAt) << run.out;
    EXPECT_NE(std::string::npos, run.out.find(", pattern errors 2, ", nLastCleanAt)) << run.out;
    EXPECT_GE(CountLostLines(run.out, stalled.nStallAt).nFrames, kStallFramesLost);
    const nlohmann::json json = ReadJson(run.dir + "/stall.json");
    EXPECT_EQ("fail", json["verdict"]);
    EXPECT_EQ(verdict, "Verdict: FAIL: " + JoinedReasons(json));
}

// The PRBS test passes over the idle fill the stop caused and takes up its pattern after the lost
// frames: the same stop is the host's there too.
TEST(HostStallE2e, StoppedPrbsRunIsInvalid) {
    const StalledRun stalled = RunStalled(3, "", "/P15");
    const E2eResult& run = stalled.result;
    EXPECT_EQ(3, run.nExitStatus) << run.out;
    const std::string verdict = VerdictLine(run.out);
    EXPECT_EQ(0u, verdict.find("Verdict: INVALID: the host fell behind: ")) << verdict << "\n" << run.out;
    EXPECT_GE(CountLostLines(run.out, stalled.nStallAt).nFrames, kStallFramesLost) << run.out;
    const nlohmann::json json = ReadJson(run.dir + "/stall.json");
    EXPECT_EQ("invalid", json["verdict"]);
}

#endif

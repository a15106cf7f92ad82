// End-to-end verdict runs on the virtual board: the unattended test (/X), its summary and exit status,
// the results file (/R) and the error map (w).
// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <chrono>
#include <cstdlib>
#include <regex>
#include <cctype>
#include <cstdio>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
#include "support/e2e.h"
#ifndef _WIN32
#include <nlohmann/json.hpp>
#include "support/json_file.h"
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

constexpr int kWaitMs = 20000;
constexpr int kRunTimeoutMs = 60000;
const std::string kReady = "Press 'h' for help\n";
const std::string kCleared = "Gamma Test Results are now reset to zero\n";
const std::string kRunning = "Unattended test running\n";

// The number after "  <label> : " in the last summary of text; -1 when absent.
long long SummaryFigure(const std::string& text, const std::string& label) {
    const std::string key = "\n  " + label;
    const size_t nAt = text.rfind(key);
    if (nAt == std::string::npos) return -1;
    const size_t nColon = text.find(": ", nAt);
    return std::strtoll(text.c_str() + nColon + 2, nullptr, 10);
}

std::string VerdictLine(const std::string& text) {
    const size_t nAt = text.rfind("Verdict: ");
    if (nAt == std::string::npos) return "";
    return text.substr(nAt, text.find('\n', nAt) - nAt);
}

E2eResult RunUnattended(const std::vector<std::string>& args, const std::string& scenario) {
    E2eOptions options;
    options.args = args;
    options.scenario = scenario;
    options.nTimeoutMs = kRunTimeoutMs;
    return RunProgram(options);
}

// The results file holds the figures the summary printed; returns its verdict.
std::string ExpectResultsMatchSummary(const E2eResult& run, const std::string& path) {
#ifdef _WIN32
    // No JSON parser in the Windows cross-build: the verdict is looked up as text.
    const std::string text = ReadFileText(run.dir + "/" + path);
    for (const char* pszVerdict : {"pass", "fail", "invalid"}) {
        if (text.find(std::string("\"verdict\": \"") + pszVerdict + "\"") != std::string::npos) return pszVerdict;
    }
    return text;
#else
    const std::string text = ReadFileText(run.dir + "/" + path);
    nlohmann::json json;
    try {
        json = nlohmann::json::parse(text);
    } catch (const std::exception& e) {
        ADD_FAILURE() << e.what() << "\n" << text;
        return "";
    }
    const std::string out = run.out;
    EXPECT_EQ(1, json["version"]);
    EXPECT_EQ(SummaryFigure(out, "Frames checked"), json["frames_checked"].get<long long>());
    EXPECT_EQ(SummaryFigure(out, "Gamma errors  "), json["gamma"]["errors_total"].get<long long>());
    EXPECT_EQ(SummaryFigure(out, "Frame ids not rising"), json["frame_ref"]["not_rising"].get<long long>());
    EXPECT_EQ(SummaryFigure(out, "Frames lost"), json["frame_ref"]["frames_lost"].get<long long>());
    EXPECT_EQ(SummaryFigure(out, "Receive overruns"), json["dma"]["rx_overruns"].get<long long>());
    EXPECT_EQ(SummaryFigure(out, "Transmit underruns"), json["dma"]["tx_underruns"].get<long long>());
    EXPECT_EQ(SummaryFigure(out, "ERROR lines"), json["error_lines"].get<long long>());
    const size_t nReceiving = out.rfind("  Hardware receiving    : ");
    const std::string receiving = out.substr(nReceiving + 26, out.find('\n', nReceiving) - nReceiving - 26);
    EXPECT_EQ(receiving == "yes" ? "true" : receiving == "no" ? "false" : "null", json["receiving"].dump());
    EXPECT_EQ(8u, json["gamma"]["errors_per_li"].size());
    EXPECT_EQ(256u, json["gamma"]["errors_per_position"].size());
    long long nSum = 0;
    for (const auto& n : json["gamma"]["errors_per_position"]) nSum += n.get<long long>();
    EXPECT_EQ(json["gamma"]["errors_total"].get<long long>(), nSum);
    const std::string perLi = out.substr(out.rfind("Gamma errors per Li   :") + 23);
    std::string jsonPerLi;
    for (const auto& n : json["gamma"]["errors_per_li"]) jsonPerLi += " " + std::to_string(n.get<long long>());
    EXPECT_EQ(jsonPerLi + "\n", perLi.substr(0, jsonPerLi.size() + 1));
    std::string reasons;
    for (const auto& reason : json["reasons"]) reasons += (reasons.empty() ? "" : "; ") + reason.get<std::string>();
    const std::string verdict = json["verdict"];
    if (verdict == "pass") {
        EXPECT_EQ("Verdict: PASS", VerdictLine(out));
    }
    if (verdict == "fail") {
        EXPECT_EQ("Verdict: FAIL: " + reasons, VerdictLine(out));
    }
    EXPECT_TRUE(json["start"].get<std::string>() < json["end"].get<std::string>()) << text;
    // Nothing of the temporary file is left beside it.
    EXPECT_EQ("", ReadFileText(run.dir + "/" + path + ".tmp"));
    return verdict;
#endif
}

}  // namespace

TEST(UnattendedE2e, CleanRunPassesWithExitZeroAfterItsTimeThoughInputEnded) {
    const E2eResult run = RunUnattended({"/TU", "/X5", "/Rresults.json"}, "");
    ExpectNoSanitizerReport(run);
    EXPECT_EQ(0, run.nExitStatus) << run.out;
    EXPECT_EQ("Verdict: PASS", VerdictLine(run.out)) << run.out;
    EXPECT_NE(std::string::npos, run.log.find("Verdict: PASS\n"));
    // The end of input does not end the run: it lasts its five seconds and checks 8000 frames a second.
    EXPECT_NE(std::string::npos, run.out.find("  Seconds run           : 5.")) << run.out;
    EXPECT_GT(SummaryFigure(run.out, "Frames checked"), 30000);
    EXPECT_EQ(std::string::npos, run.out.find("Key 'q' pressed")) << run.out;
    EXPECT_NE(std::string::npos, run.out.find("  Hardware receiving    : yes\n"));
    EXPECT_NE(std::string::npos, run.out.find("Exiting...\n"));
    EXPECT_EQ("pass", ExpectResultsMatchSummary(run, "results.json"));
}

TEST(UnattendedE2e, CorruptedByteFailsNamingItsLiAndTimeslotWithExitTwo) {
    const E2eResult run = RunUnattended({"/TU", "/X5", "/RFlip.json"}, "rx 300 flip 17 0x01\n");
    ExpectNoSanitizerReport(run);
    EXPECT_EQ(2, run.nExitStatus) << run.out;
    EXPECT_EQ("Verdict: FAIL: 2 gamma errors at Li 1 timeslot 2", VerdictLine(run.out)) << run.out;
    EXPECT_NE(std::string::npos, run.out.find("  Gamma errors per Li   : 0 2 0 0 0 0 0 0\n"));
    // The path keeps its case.
    EXPECT_EQ("fail", ExpectResultsMatchSummary(run, "Flip.json"));
}

TEST(UnattendedE2e, LostFramesFailWithExitTwo) {
    const E2eResult run = RunUnattended({"/TU", "/X5", "/Rlost.json"}, "rx 300 lose 3\n");
    ExpectNoSanitizerReport(run);
    EXPECT_EQ(2, run.nExitStatus) << run.out;
    // Frames the board dropped with no overrun: the board's fault, though the checker took up the pattern.
    EXPECT_EQ("Verdict: FAIL: 3 frames lost", VerdictLine(run.out)) << run.out;
    EXPECT_EQ(3, SummaryFigure(run.out, "Frames lost"));
    EXPECT_EQ("fail", ExpectResultsMatchSummary(run, "lost.json"));
}

// A miswired board fails under gamma, though every position's count stays 0 (before: PASS).
TEST(UnattendedE2e, AMiswiredBoardFailsNamingTheWiring) {
    std::string lis;
    for (int nTs = 0; nTs < 32; ++nTs) lis += "rx 1 swap " + std::to_string(2 + 8 * nTs) + " " + std::to_string(3 + 8 * nTs) + "\n";
    const struct {
        std::string scenario;
        const char* pszVerdict;
    } cases[] = {
        {lis, "Verdict: FAIL: Li 2 and Li 3 swapped"},
        {"rx 1 rotate 1\n", "Verdict: FAIL: every position shifted by 1"},
        {"rx 1 swap 32 72\n", "Verdict: FAIL: Li 0 TS 4 and Li 0 TS 9 swapped"},
    };
    for (const auto& c : cases) {
        const E2eResult run = RunUnattended({"/TU", "/X3", "/Rwiring.json"}, c.scenario);
        ExpectNoSanitizerReport(run);
        EXPECT_EQ(2, run.nExitStatus) << c.scenario << run.out;
        EXPECT_EQ(c.pszVerdict, VerdictLine(run.out)) << c.scenario;
        EXPECT_EQ(0, SummaryFigure(run.out, "Gamma errors  "));
        EXPECT_EQ("fail", ExpectResultsMatchSummary(run, "wiring.json"));
    }
}

// All ones that no transmit underrun explains is the line's alarm signal: counted as the rule counts it
// and named per Li (before: skipped as idle fill, every count 0, PASS).
TEST(UnattendedE2e, AllOnesWithoutUnderrunsIsAisOfTheLi) {
    const E2eResult run = RunUnattended({"/TU", "/X8"}, "rx 300 ones 16000 2\n");
    ExpectNoSanitizerReport(run);
    EXPECT_EQ(2, run.nExitStatus) << run.out;
    EXPECT_EQ(0u, VerdictLine(run.out).find("Verdict: FAIL: Li 2 all ones (AIS) for 2 s; ")) << VerdictLine(run.out);
    EXPECT_EQ(std::string::npos, VerdictLine(run.out).find("Li 1 all ones")) << VerdictLine(run.out);
    EXPECT_GT(SummaryFigure(run.out, "Gamma errors  "), 16000 * 32 - 1);
    E2eOptions options;
    options.args = {"/TU", "/Zerg\\w2500;uq"};
    options.scenario = "loop off\n";
    const E2eResult dead = RunProgram(options);
    EXPECT_NE(std::string::npos, dead.out.find("TS[000]   **** ****  **** ****  **** ****  **** ****\n")) << dead.out;
}

// One receive overrun loses at most what the receive ring holds (512 frames): 4000 lost are the board's
// beyond that (before: INVALID, "1 receive overruns; 4000 frames lost in them").
TEST(UnattendedE2e, AnOverrunExplainsNoMoreThanTheRingHolds) {
    const E2eResult run = RunUnattended({"/TU", "/X5", "/Rring.json"}, "rx 250 count 20 1\nrx 300 lose 4000\n");
    ExpectNoSanitizerReport(run);
    EXPECT_EQ(2, run.nExitStatus) << run.out;
    EXPECT_EQ("Verdict: FAIL: 3488 frames lost beyond what the overruns can explain (512 frames a ring); "
              "1 receive overruns; 512 frames lost in them",
              VerdictLine(run.out))
        << run.out;
    EXPECT_EQ("fail", ExpectResultsMatchSummary(run, "ring.json"));
}

// The reasons of the verdict, each from a fault injected with a value of its own, land where they belong:
// in the summary's figure, the verdict line and the results file.
TEST(UnattendedE2e, FailedCallsAskNothingAndCountAsTheBoards) {
    const E2eResult run = RunUnattended({"/TU", "/X4", "/Rerrors.json"},
                                        "result ZemBurstReadDataEx 0x80000002 200-202\n");
    ExpectNoSanitizerReport(run);
    EXPECT_EQ(2, run.nExitStatus) << run.out;
    EXPECT_EQ(3u, CountOccurrences(run.out, "ERROR(0X80000002 [0.0]) Invalid parameter \n")) << run.out;
    EXPECT_EQ(std::string::npos, run.out.find(kE2eExitQuestion)) << run.out;
    EXPECT_EQ("Verdict: FAIL: 3 ERROR lines", VerdictLine(run.out)) << run.out;
    EXPECT_EQ(3, SummaryFigure(run.out, "ERROR lines"));
    EXPECT_EQ("fail", ExpectResultsMatchSummary(run, "errors.json"));
}

// A start-up that failed tested nothing: the run is INVALID with status 3, naming the first call that
// failed, whatever failed after it (before: FAIL, status 2, as though the board were at fault). The
// ERROR lines are still counted.
TEST(UnattendedE2e, AFailedStartUpIsInvalidNamingTheCall) {
    struct {
        std::vector<std::string> args;
        const char* pszScenario;
        const char* pszVerdict;
    } cases[] = {
        {{"/TU", "/B1", "/X2", "/Rsetup.json"}, "",
         "Verdict: INVALID: could not test: ZemDrvOpenPhysicalDevice: No such device"},
        {{"/TU", "/X2", "/Rsetup.json"}, "result ZemT1E1SetMonitorMode 0x80000002 3\n",
         "Verdict: INVALID: could not test: ZemT1E1SetMonitorMode: Invalid parameter"},
        {{"/TU", "/X2", "/Rsetup.json"}, "bogus directive\n",
         "Verdict: INVALID: could not test: ZemDrvConnectLib: Virtual board scenario rejected"},
    };
    for (const auto& c : cases) {
        const E2eResult run = RunUnattended(c.args, c.pszScenario);
        ExpectNoSanitizerReport(run);
        EXPECT_EQ(3, run.nExitStatus) << c.pszScenario << run.out;
        EXPECT_EQ(c.pszVerdict, VerdictLine(run.out)) << run.out;
        EXPECT_GT(SummaryFigure(run.out, "ERROR lines"), 0);
        EXPECT_EQ("invalid", ExpectResultsMatchSummary(run, "setup.json"));
    }
}

TEST(UnattendedE2e, IdsThatDidNotRiseFail) {
    const E2eResult run = RunUnattended({"/TU", "/X5", "/Rids.json"}, "rx 250 frameref 0\nrx 300 frameref 0\n");
    ExpectNoSanitizerReport(run);
    EXPECT_EQ(2, run.nExitStatus) << run.out;
    EXPECT_EQ("Verdict: FAIL: 2 frame reference ids did not rise", VerdictLine(run.out)) << run.out;
    EXPECT_EQ(2, SummaryFigure(run.out, "Frame ids not rising"));
    EXPECT_EQ("fail", ExpectResultsMatchSummary(run, "ids.json"));
}

// Receive events off: no buffer is ever read, in any second of the run, and the ring overruns.
TEST(UnattendedE2e, NoReceiveEventsFailEverySecondAndAsNotReceiving) {
    const E2eResult run = RunUnattended({"/TU", "/DR", "/X3", "/Rdr.json"}, "");
    ExpectNoSanitizerReport(run);
    EXPECT_EQ(2, run.nExitStatus) << run.out;
    EXPECT_NE(std::string::npos, run.out.find("Unattended test: no data received\n"));
    // Nobody reads the ring: it overruns, as many times as the time gives.
    const long long nOverruns = SummaryFigure(run.out, "Receive overruns");
    EXPECT_GT(nOverruns, 0);
    EXPECT_EQ("Verdict: FAIL: no frames checked; 3 seconds with no frames checked; " + std::to_string(nOverruns) +
                  " receive overruns; the hardware was not receiving",
              VerdictLine(run.out)) << run.out;
    EXPECT_EQ(3, SummaryFigure(run.out, "Seconds without frames"));
    EXPECT_EQ(0, SummaryFigure(run.out, "Transmit underruns"));
    EXPECT_NE(std::string::npos, run.out.find("  Hardware receiving    : no\n"));
    EXPECT_EQ("fail", ExpectResultsMatchSummary(run, "dr.json"));
}

// Transmit events off: nothing is sent, the FIFO runs dry and underruns; idle frames carry no pattern,
// so no frame is checked.
TEST(UnattendedE2e, NoTransmitEventsFailAsUnderruns) {
    const E2eResult run = RunUnattended({"/TU", "/DT", "/X2", "/Rdt.json"}, "");
    ExpectNoSanitizerReport(run);
    EXPECT_EQ(2, run.nExitStatus) << run.out;
    const long long nUnderruns = SummaryFigure(run.out, "Transmit underruns");
    EXPECT_GT(nUnderruns, 0);
    EXPECT_EQ(0, SummaryFigure(run.out, "Receive overruns"));
    const std::regex want(R"(Verdict: FAIL: no frames checked; \d+ seconds with no frames checked; )" +
                          std::to_string(nUnderruns) + R"( transmit underruns; \d+ idle frames sent in them)");
    EXPECT_TRUE(std::regex_match(VerdictLine(run.out), want)) << VerdictLine(run.out);
    EXPECT_EQ("fail", ExpectResultsMatchSummary(run, "dt.json"));
}

// The PRBS test's own reasons: no loop never syncs. Frames the frame reference names as lost cost the
// PRBS test nothing (the checker moves on by them): only the loss itself is named.
TEST(UnattendedE2e, PrbsNoSyncFailsPerLiAndNamedLostFramesCostNothing) {
    std::string noSync = "Verdict: FAIL: ";
    for (int nLi = 0; nLi < 8; ++nLi) {
        const std::string li = "Li " + std::to_string(nLi);
        noSync += (nLi > 0 ? "; PRBS " : "PRBS ") + li + " not in pattern sync";
    }
    const struct {
        std::vector<std::string> args;
        std::string scenario;
        std::string verdict;
    } cases[] = {
        {{"/TU", "/P15", "/X4"}, "rx 150 lose 3\n", "Verdict: FAIL: 3 frames lost"},
        {{"/TU", "/P11", "/X2"}, "loop off\n", noSync},
    };
    for (const auto& c : cases) {
        const E2eResult run = RunUnattended(c.args, c.scenario);
        ExpectNoSanitizerReport(run);
        EXPECT_EQ(2, run.nExitStatus) << c.scenario << run.out;
        EXPECT_TRUE(std::regex_match(VerdictLine(run.out), std::regex(c.verdict))) << VerdictLine(run.out);
    }
}

// Counter reads that fail are named as such; buffers came in, so receiving is not known, not "no".
TEST(UnattendedE2e, FailedCounterReadsAreNamedNotTakenForNoReception) {
    const E2eResult run = RunUnattended({"/TU", "/X3", "/Rreads.json"},
                                        "result ZemDrvGetAttributeValueUint32 0x80000002 10-1000000\n");
    ExpectNoSanitizerReport(run);
    EXPECT_EQ(2, run.nExitStatus) << run.out;
    EXPECT_EQ("Verdict: FAIL: 8 DMA counter reads failed", VerdictLine(run.out)) << run.out;
    EXPECT_EQ(8, SummaryFigure(run.out, "Counter reads failed"));
    EXPECT_NE(std::string::npos, run.out.find("  Hardware receiving    : unknown\n")) << run.out;
    EXPECT_GT(SummaryFigure(run.out, "Frames checked"), 0);
    EXPECT_EQ("fail", ExpectResultsMatchSummary(run, "reads.json"));
}

// Events from line interfaces (each named with its Li, text, data and time), layer 1 polls that find a
// line down or cannot read it, and Burst error events.
TEST(UnattendedE2e, LineEventsLayerOneAndBurstErrorEventsFail) {
    const E2eResult run = RunUnattended({"/TU", "/X5", "/Rlines.json"},
                                        "event 3600 17 2 0 0x101 0 0\n"
                                        "event 3900 17 5 0 0x105 0 7\n"
                                        "event 4200 43 0 0 4 0 0 3\n"
                                        "layer1 3 0\n"
                                        "result ZemT1E1GetLayer1Status 0x80000002 11-12\n");
    ExpectNoSanitizerReport(run);
    EXPECT_EQ(2, run.nExitStatus) << run.out;
    const std::string time = R"(\d\d-\d\d \d\d:\d\d:\d\d\.\d\d\d)";
    const std::regex want("Verdict: FAIL: Li 2 Loss of signal at " + time + "; Li 5 Alarm indication signal at " +
                          time + " \\(7\\); Li 2 layer 1 status not read in 1 of 5 polls; Li 3 layer 1 down in 4 of 5 polls; "
                          "Li 3 layer 1 status not read in 1 of 5 polls; 3 Burst error events, the first Burst receive "
                          "overrun at " + time);
    EXPECT_TRUE(std::regex_match(VerdictLine(run.out), want)) << VerdictLine(run.out);
    EXPECT_EQ(2, SummaryFigure(run.out, "Line events"));
    EXPECT_EQ(3, SummaryFigure(run.out, "Burst error events"));
    EXPECT_NE(std::string::npos, run.out.find("  Layer 1 not up per Li : 0 0 1 5 0 0 0 0 (of 5 polls)\n")) << run.out;
    EXPECT_EQ("fail", ExpectResultsMatchSummary(run, "lines.json"));
}

// The keys that would stop, restart or clear what the verdict measures are refused, each with its
// reason; the others work, and the run passes.
// An event of any other device type (a loss of signal posted with the quad device's type, the board's
// type, type 0) is a finding naming its device and code (before: printed, and the run passed).
TEST(UnattendedE2e, EventsOfOtherDevicesFailNamingDeviceAndCode) {
    const E2eResult run = RunUnattended({"/TU", "/X5"},
                                        "event 3000 28 0 0 0x101 0 0\n"
                                        "event 3100 89 0 0 0x101 0 0\n"
                                        "event 3200 0 3 0 77 0 0\n");
    ExpectNoSanitizerReport(run);
    EXPECT_EQ(2, run.nExitStatus) << run.out;
    EXPECT_EQ(3u, CountOccurrences(run.out, "Event from an unknown object 0x0\n"));
    EXPECT_TRUE(std::regex_match(VerdictLine(run.out),
                                 std::regex("Verdict: FAIL: 3 events of other devices, the first device type 28 index 0 "
                                            "code 257: event code 257 at [0-9-]+ [0-9:.]+")))
        << VerdictLine(run.out);
}

TEST(UnattendedE2e, KeysThatWouldFoolTheVerdictAreRefused) {
    const E2eResult run = RunUnattended({"/TU", "/X3", "/Z\\w300;gGcxadeNT}W"}, "");
    ExpectNoSanitizerReport(run);
    EXPECT_EQ(0, run.nExitStatus) << run.out;
    const std::pair<char, const char*> keys[] = {
        {'g', "it switches the gamma test and clears its counters"},
        {'G', "it clears the gamma counters"},
        {'c', "it clears the PRBS counters"},
        {'x', "it starts or stops the PRBS test"},
        {'a', "it stops the receiver and the sender"},
        {'d', "it stops the Burst device"},
        {'e', "the run keeps the Burst device enabled itself"},
        {'N', "it stops and restarts the Burst device"},
        {'T', "it resets the DMA statistics the verdict reads"},
        {'}', "it sends a buffer of zeros into the checked stream"},
    };
    std::string want;
    for (const auto& key : keys) {
        want += std::string("Key '") + key.first + "' pressed\nKey '" + key.first +
                "' refused during the unattended test: " + key.second + "\n";
    }
    want += "Key 'W' pressed\n";
    // The key lines in their order; the other threads' lines may come between them.
    std::string keyLines;
    std::istringstream lines(run.out.substr(run.out.find(kRunning)));
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("Key '", 0) == 0) keyLines += line + "\n";
    }
    EXPECT_EQ(want, keyLines) << run.out;
    EXPECT_EQ(2u, CountOccurrences(run.out, "Verdict: PASS\n")) << run.out;
    EXPECT_EQ("Verdict: PASS", VerdictLine(run.out));
}

// 'f' works during the run, and what it does to the lines is seen: eight events named, the rest counted.
TEST(UnattendedE2e, ForcedResynchronisationIsSeenAsLineEvents) {
    const E2eResult run = RunUnattended({"/TU", "/X2", "/Z\\w300;f"}, "");
    ExpectNoSanitizerReport(run);
    EXPECT_EQ(2, run.nExitStatus) << run.out;
    const std::string time = R"( at \d\d-\d\d \d\d:\d\d:\d\d\.\d\d\d)";
    std::string want = "Verdict: FAIL: ";
    for (int nLi = 0; nLi < 4; ++nLi) {
        const std::string li = "Li " + std::to_string(nLi);
        want += li + " Loss of frame alignment" + time + "; " + li + " Frame alignment regained" + time + "; ";
    }
    want += "8 more line events";
    EXPECT_TRUE(std::regex_match(VerdictLine(run.out), std::regex(want))) << VerdictLine(run.out);
    EXPECT_EQ(16, SummaryFigure(run.out, "Line events"));
}

TEST(UnattendedE2e, FailedDriverCallUnderQEndsWithExitOneAndAbortedResults) {
    const E2eResult run =
        RunUnattended({"/TU", "/X5", "/Q", "/Rabort.json"}, "result ZemBurstReadDataEx 0x80000002 400\n");
    ExpectNoSanitizerReport(run);
    EXPECT_EQ(1, run.nExitStatus) << run.out;
    EXPECT_NE(std::string::npos, run.out.find("ERROR(0X80000002 [0.0]) Invalid parameter \n"));
    EXPECT_EQ(std::string::npos, run.out.find("Verdict:")) << run.out;
#ifndef _WIN32
    const nlohmann::json json = nlohmann::json::parse(ReadFileText(run.dir + "/abort.json"));
    EXPECT_EQ("aborted", json["verdict"]);
    EXPECT_EQ(1, json["error_lines"]);
#endif
}

TEST(UnattendedE2e, TypedQAbortsTheRunWithExitOneAndTheFiguresSoFar) {
    const E2eResult run = RunUnattended({"/TU", "/X600", "/Z\\w1500;q", "/Rq.json"}, "");
    ExpectNoSanitizerReport(run);
    EXPECT_EQ(1, run.nExitStatus) << run.out;
    EXPECT_LT(run.out.find(kRunning), run.out.find("Key 'q' pressed\n")) << run.out;
    EXPECT_EQ("Verdict: ABORTED: a typed 'q' ended the run before its 600 seconds", VerdictLine(run.out)) << run.out;
    EXPECT_LT(SummaryFigure(run.out, "Seconds run"), 60);
    EXPECT_GT(SummaryFigure(run.out, "Frames checked"), 0);
    EXPECT_NE(std::string::npos, run.out.find("Exiting...\n"));
#ifndef _WIN32
    const nlohmann::json json = nlohmann::json::parse(ReadFileText(run.dir + "/q.json"));
    EXPECT_EQ("aborted", json["verdict"]);
    EXPECT_EQ(SummaryFigure(run.out, "Frames checked"), json["frames_checked"].get<long long>());
    EXPECT_EQ(600, json["seconds_asked"]);
    EXPECT_GT(json["seconds_run"].get<double>(), 1.0);
    EXPECT_LT(json["seconds_run"].get<double>(), 60.0);
#endif
}

TEST(ResultsFileE2e, WrittenAtQuitWithoutUnattendedTest) {
#ifdef _WIN32
    GTEST_SKIP() << "no JSON parser in the Windows cross-build";
#else
    E2eOptions options;
    options.args = {"/TU", "/Rdir/Plain.json"};
    options.stdinText = "h";
    // A missing folder is refused with the switches, before anything runs.
    E2eResult run = RunProgram(options);
    EXPECT_EQ(1, run.nExitStatus);
    EXPECT_NE(std::string::npos, run.out.find("Error: Invalid results file command line switch /RDIR/PLAIN.JSON\n"
                                              "\nCommand line switches:\n")) << run.out;
    EXPECT_EQ(std::string::npos, run.out.find(kReady)) << run.out;
    options.args = {"/TU", "/RPlain.json", "/ZerW"};
    run = RunProgram(options);
    EXPECT_EQ(0, run.nExitStatus);
    ExpectNoSanitizerReport(run);
    const nlohmann::json json = nlohmann::json::parse(ReadFileText(run.dir + "/Plain.json"));
    EXPECT_EQ("none", json["verdict"]);
    EXPECT_EQ((std::vector<std::string>{"/TU", "/RPlain.json", "/ZerW"}), json["options"].get<std::vector<std::string>>());
    EXPECT_NE(std::string::npos, run.out.find("Verdict: NONE: the gamma test is not running\n")) << run.out;
#endif
}

// Frames the frame reference names as lost move the checker on: the map after them is the same.
TEST(ErrorMapE2e, MarksExactlyTheCorruptedCellAndNothingForFramesNamedLost) {
    E2eOptions options;
    options.args = {"/TU"};
    options.scenario = "rx 300 flip 17 0x01\nrx 400 lose 3\n";
    E2eProcess* pProcess = StartProgram(options);
    ASSERT_TRUE(WaitForOutput(pProcess, kReady, kWaitMs)) << CurrentOutput(pProcess);
    SendKeys(pProcess, "erg");
    ASSERT_TRUE(WaitForOutput(pProcess, kCleared, kWaitMs)) << CurrentOutput(pProcess);
    // The corrupted byte comes with read 300, some seconds on: ask for the summary until it shows.
    // Polled a few times a second until a deadline.
    bool bFlipped = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    for (size_t n = 1; !bFlipped && std::chrono::steady_clock::now() < deadline; ++n) {
        SendKeys(pProcess, "W");
        ASSERT_TRUE(WaitForOutput(pProcess, "Verdict: ", kWaitMs, n));
        bFlipped = CurrentOutput(pProcess).rfind("  Gamma errors          : 2\n") != std::string::npos;
        if (!bFlipped) std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    ASSERT_TRUE(bFlipped) << CurrentOutput(pProcess);
    SendKeys(pProcess, "w");
    ASSERT_TRUE(WaitForOutput(pProcess, "Li 7    ", kWaitMs)) << CurrentOutput(pProcess);
    std::string out = CurrentOutput(pProcess);
    const std::string oneCell =
        "Gamma error map, Li by timeslot:\n"
        "        0         1         2         3\n"
        "Li/TS   01234567890123456789012345678901  Total\n"
        "Li 0    ................................  0\n"
        "Li 1    ..2.............................  2\n"
        "Li 2    ................................  0\n"
        "Li 3    ................................  0\n"
        "Li 4    ................................  0\n"
        "Li 5    ................................  0\n"
        "Li 6    ................................  0\n"
        "Li 7    ................................  0\n";
    EXPECT_NE(std::string::npos, out.find(oneCell)) << out;
    ASSERT_TRUE(WaitForOutput(pProcess, "3 frames lost before frame ID", kWaitMs)) << CurrentOutput(pProcess);
    SendKeys(pProcess, "w");
    ASSERT_TRUE(WaitForOutput(pProcess, "Li 7    ", kWaitMs, 2)) << CurrentOutput(pProcess);
    out = CurrentOutput(pProcess);
    const size_t nSecond = out.rfind("Gamma error map, Li by timeslot:\n");
    ASSERT_NE(std::string::npos, nSecond) << out;
    EXPECT_EQ(0u, out.compare(nSecond, oneCell.size(), oneCell)) << out.substr(nSecond);
    const E2eResult run = FinishProgram(pProcess);
    EXPECT_EQ(0, run.nExitStatus);
    ExpectNoSanitizerReport(run);
}

#ifndef _WIN32

namespace {

E2eOptions ShortProgressRun(const std::vector<std::string>& args) {
    E2eOptions options;
    options.args = args;
    options.nTimeoutMs = kRunTimeoutMs;
    options.env = {"VORNBURST_PROGRESS_SECONDS=1"};
    return options;
}

}  // namespace

// A progress line every period (here shortened to 1 s), the last at the end, on the console and in
// the log; the results file says "running" with the figures so far from the start on.
TEST(UnattendedE2e, ProgressLinesAndARunningResultsFileEveryPeriod) {
    E2eProcess* pRun = StartProgram(ShortProgressRun({"/TU", "/X3", "/Rr.json"}));
    ASSERT_TRUE(WaitForOutput(pRun, kRunning, kWaitMs));
    // Written at the start already: an older run's verdict is never left in place.
    nlohmann::json json = ReadJson(ProcessDir(pRun) + "/r.json");
    EXPECT_EQ("running", json["verdict"]);
    ASSERT_TRUE(WaitForOutput(pRun, "Progress ", kWaitMs));
    json = ReadJson(ProcessDir(pRun) + "/r.json");
    EXPECT_EQ("running", json["verdict"]);
    EXPECT_GT(json["frames_checked"].get<long long>(), 0);
    EXPECT_GE(json["seconds_run"].get<double>(), 1.0);
    EXPECT_EQ(3, json["seconds_asked"]);
    const E2eResult run = FinishProgram(pRun);
    ExpectNoSanitizerReport(run);
    EXPECT_EQ(0, run.nExitStatus) << run.out;
    const std::regex line(R"(Progress \d{4}-\d\d-\d\d \d\d:\d\d:\d\d: run (\d+) s, left (\d+) s, frames checked [1-9]\d*, )"
                          R"(pattern errors 0, frames lost 0, host events 0, line events 0, verdict so far PASS\n)");
    std::vector<std::string> runs;
    for (std::sregex_iterator it(run.out.begin(), run.out.end(), line), end; it != end; ++it) {
        runs.push_back((*it)[1].str() + "+" + (*it)[2].str());
    }
    EXPECT_EQ((std::vector<std::string>{"1+2", "2+1", "3+0"}), runs) << run.out;
    EXPECT_EQ(3u, CountOccurrences(run.log, "Progress ")) << run.log;
    // The last line comes before the summary.
    EXPECT_LT(run.out.rfind("Progress "), run.out.find("Summary of the gamma test:"));
    EXPECT_EQ("pass", ExpectResultsMatchSummary(run, "r.json"));
}

// The errors so far and the verdict so far come with the progress lines.
TEST(UnattendedE2e, ProgressLinesCountErrorsSoFar) {
    E2eOptions options = ShortProgressRun({"/TU", "/X3"});
    options.scenario = "rx 150 flip 17 0x01\nrx 160 lose 3\nevent 2200 17 2 0 0x101 0 0\n"
                       "result ZemBurstReadDataEx 0x80000002 170-171\n";
    const E2eResult run = RunProgram(options);
    ExpectNoSanitizerReport(run);
    EXPECT_EQ(2, run.nExitStatus) << run.out;
    EXPECT_TRUE(std::regex_search(run.out, std::regex(R"(Progress [^\n]*, pattern errors [1-9]\d*, frames lost 3, )"
                                                      R"(host events 2, line events 1, verdict so far FAIL\n)")))
        << run.out;
}

// SIGINT, SIGTERM and SIGHUP end an unattended run in order: the summary, "aborted" with the figures so
// far, the normal shutdown, status 1.
TEST(UnattendedE2e, SignalsEndTheRunInOrderAsAborted) {
    for (const int nSignal : {SIGTERM, SIGINT, SIGHUP}) {
        E2eProcess* pRun = StartProgram(ShortProgressRun({"/TU", "/X600", "/Rr.json"}));
        ASSERT_TRUE(WaitForOutput(pRun, "Progress ", kWaitMs));
        ASSERT_EQ(0, kill(ProcessId(pRun), nSignal));
        ASSERT_TRUE(WaitForOutput(pRun, "Exiting...\n", kWaitMs)) << CurrentOutput(pRun);
        const E2eResult run = FinishProgram(pRun);
        ExpectNoSanitizerReport(run);
        EXPECT_EQ(1, run.nExitStatus) << nSignal << run.out;
        const std::string name = nSignal == SIGTERM ? "SIGTERM" : nSignal == SIGINT ? "SIGINT" : "SIGHUP";
        EXPECT_EQ("Verdict: ABORTED: " + name + " ended the run before its 600 seconds", VerdictLine(run.out));
        EXPECT_LT(run.out.find("Verdict: ABORTED"), run.out.find("Disable g_hPhysDevs.hBurst\n"));
        const nlohmann::json json = ReadJson(run.dir + "/r.json");
        EXPECT_EQ("aborted", json["verdict"]);
        EXPECT_EQ(600, json["seconds_asked"]);
        EXPECT_GE(json["seconds_run"].get<double>(), 1.0);
        EXPECT_LT(json["seconds_run"].get<double>(), 600.0);
        EXPECT_EQ(SummaryFigure(run.out, "Frames checked"), json["frames_checked"].get<long long>());
    }
}

// Without /X a signal ends the program in the same order, while the console waits for a key.
TEST(ResultsFileE2e, SignalWithoutUnattendedTestEndsInOrder) {
    E2eOptions options;
    options.args = {"/TU", "/Rr.json"};
    E2eProcess* pRun = StartProgram(options);
    ASSERT_TRUE(WaitForOutput(pRun, kReady, kWaitMs));
    ASSERT_EQ(0, kill(ProcessId(pRun), SIGTERM));
    ASSERT_TRUE(WaitForOutput(pRun, "Exiting...\n", kWaitMs)) << CurrentOutput(pRun);
    const E2eResult run = FinishProgram(pRun);
    ExpectNoSanitizerReport(run);
    EXPECT_EQ(1, run.nExitStatus) << run.out;
    EXPECT_EQ("Verdict: ABORTED: SIGTERM ended the program", VerdictLine(run.out));
    EXPECT_EQ("aborted", ReadJson(run.dir + "/r.json")["verdict"]);
}

// A results file that cannot be written at the end makes the status 1, whatever the verdict.
TEST(ResultsFileE2e, FileThatCannotBeWrittenAtTheEndMakesStatusOne) {
    for (const bool bUnattended : {true, false}) {
        E2eOptions options = ShortProgressRun({"/TU", "/Rr.json"});
        if (bUnattended) options.args.push_back("/X2");
        E2eProcess* pRun = StartProgram(options);
        ASSERT_TRUE(WaitForOutput(pRun, bUnattended ? kRunning : kReady, kWaitMs));
        // A folder in the file's place: the rename over it fails.
        const std::string path = ProcessDir(pRun) + "/r.json";
        std::remove(path.c_str());
        ASSERT_EQ(0, mkdir(path.c_str(), 0700));
        const E2eResult run = FinishProgram(pRun);
        ExpectNoSanitizerReport(run);
        EXPECT_EQ(1, run.nExitStatus) << run.out;
        EXPECT_NE(std::string::npos, run.out.find("Error: Could not write results file r.json\n")) << run.out;
        EXPECT_EQ("", ReadFileText(path + ".tmp"));
    }
}

// The path is checked with the switches: refused before anything runs, with the usage, status 1.
TEST(ResultsFileE2e, UnusablePathsAreRefusedBeforeTheRun) {
    const std::string dir = MakeTempDir();
    ASSERT_EQ(0, mkdir((dir + "/sub").c_str(), 0700));
    ASSERT_EQ(0, symlink("sub", (dir + "/link.json").c_str()));
    for (const std::string& arg : {std::string("/R/dev/null"), std::string("/RVornBurstEx.log"), "/R" + dir + "/sub",
                                   "/R" + dir + "/link.json"}) {
        E2eOptions options;
        options.args = {"/TU", "/X600", arg};
        const E2eResult run = RunProgram(options);
        EXPECT_EQ(1, run.nExitStatus) << arg << run.out;
        std::string shown = arg;
        for (char& c : shown) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_NE(std::string::npos, run.out.find("Error: Invalid results file command line switch " + shown +
                                                  "\n\nCommand line switches:\n")) << run.out;
        EXPECT_EQ(std::string::npos, run.out.find(kReady)) << run.out;
    }
}

#endif

#ifndef _WIN32

// The DMA counters the verdict reads, each grown by a value of its own, land in their own figure, reason
// and field: receive overruns 9 (two reads), transmit underruns 11. The host's events alone: INVALID.
TEST(UnattendedE2e, DmaCountersLandInTheirOwnFigures) {
    const E2eResult run = RunUnattended({"/TU", "/X4", "/Rdma.json"},
                                        "rx 300 count 20 7\nrx 300 count 32 11\nrx 301 count 20 2\n");
    ExpectNoSanitizerReport(run);
    EXPECT_EQ(3, run.nExitStatus) << run.out;
    EXPECT_EQ("Verdict: INVALID: the host fell behind: 9 receive overruns; 11 transmit underruns",
              VerdictLine(run.out)) << run.out;
    EXPECT_EQ(9, SummaryFigure(run.out, "Receive overruns"));
    EXPECT_EQ(11, SummaryFigure(run.out, "Transmit underruns"));
    EXPECT_EQ("invalid", ExpectResultsMatchSummary(run, "dma.json"));
    const nlohmann::json json = nlohmann::json::parse(ReadFileText(run.dir + "/dma.json"));
    EXPECT_EQ(9, json["dma"]["rx_overruns"]);
    EXPECT_EQ(11, json["dma"]["tx_underruns"]);
}

// A byte with four bits wrong is four PRBS bit errors on its Li, in the summary, the verdict and the file.
TEST(UnattendedE2e, PrbsCountsEveryBitOfAnErroredByte) {
    const E2eResult run = RunUnattended({"/TU", "/P15", "/X3", "/Rbits.json"}, "rx 150 flip 17 0x0F\n");
    ExpectNoSanitizerReport(run);
    EXPECT_EQ(2, run.nExitStatus) << run.out;
    EXPECT_EQ("Verdict: FAIL: 4 PRBS bit errors on Li 1", VerdictLine(run.out)) << run.out;
    const nlohmann::json json = nlohmann::json::parse(ReadFileText(run.dir + "/bits.json"));
    EXPECT_EQ(4, json["prbs"]["per_li"][1]["bit_errors"]);
    EXPECT_EQ(0, json["prbs"]["per_li"][0]["bit_errors"]);
}

#endif

#ifndef _WIN32

// An argument in Latin-1 still gives a file of valid UTF-8 JSON: the byte becomes its character.
TEST(ResultsFileE2e, LatinOneArgumentGivesValidUtf8) {
    const E2eResult run = RunUnattended({"/TU", "/X1", "/Rcaf\xE9.json"}, "");
    ExpectNoSanitizerReport(run);
    EXPECT_EQ(0, run.nExitStatus) << run.out;
    const std::string text = ReadFileText(run.dir + "/caf\xE9.json");
    EXPECT_NE(std::string::npos, text.find("\"/Rcaf\\u00e9.json\"")) << text;
    const nlohmann::json json = nlohmann::json::parse(text);
    EXPECT_EQ("/Rcaf\xC3\xA9.json", json["options"][2]);
}

#endif

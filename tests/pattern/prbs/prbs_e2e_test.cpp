// The PRBS test end to end: the program against the looped-back virtual board.
// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <regex>
#include <string>
#include <vector>
#include "support/e2e.h"
#include "support/e2e_session.h"
#ifndef _WIN32
#include <nlohmann/json.hpp>
#endif

namespace {

const std::string kReady = "Press 'h' for help\n";
const std::string kVerbose = "BurstReceiver[0][0] (len=32768) ID:";
const std::string kCleared = "PRBS test Hwy[0] results are now reset to zero\n";

struct LiLine {
    std::string sync;
    unsigned long long nBits = 0;
    unsigned long long nErrors = 0;
    unsigned long long nEs = 0;
    unsigned long long nSes = 0;
    unsigned long long nLosses = 0;
    unsigned long long nSeconds = 0;      // from the seconds line under the 'X' line
    unsigned long long nUnavailable = 0;
    unsigned long long nInserted = 0;
};

// The lines of the last 'X' report, keyed by their label ("Li[3]" or "Li[1] TS02").
std::vector<std::pair<std::string, LiLine>> LastReportIn(const std::string& report) {
    std::vector<std::pair<std::string, LiLine>> lines;
    const std::regex line(R"((Li\[\d\](?: TS\d\d)?): (SYNC   |NO SYNC) bits (\d+) errors (\d+) BER (\S+) ES (\d+) SES (\d+) sync losses (\d+)\n)"
                          R"((?: +seconds (\d+) available \d+ unavailable (\d+) EFS \d+ %ES \S+ %SES \S+ inserted (\d+)\n)?)");
    for (auto it = std::sregex_iterator(report.begin(), report.end(), line); it != std::sregex_iterator(); ++it) {
        const std::smatch& m = *it;
        LiLine li;
        li.sync = m[2];
        li.nBits = std::stoull(m[3]);
        li.nErrors = std::stoull(m[4]);
        li.nEs = std::stoull(m[6]);
        li.nSes = std::stoull(m[7]);
        li.nLosses = std::stoull(m[8]);
        if (m[9].matched) {
            li.nSeconds = std::stoull(m[9]);
            li.nUnavailable = std::stoull(m[10]);
            li.nInserted = std::stoull(m[11]);
        }
        lines.emplace_back(m[1], li);
    }
    return lines;
}

std::vector<std::pair<std::string, LiLine>> LastReport(const std::string& out) {
    const size_t nAt = out.rfind("PRBS test Hwy[0] ");
    if (nAt == std::string::npos) return {};
    return LastReportIn(out.substr(nAt));
}

// The Li lines of the last summary of an unattended run.
[[maybe_unused]] std::vector<std::pair<std::string, LiLine>> LastSummary(const std::string& out) {
    const size_t nAt = out.rfind("Summary of the PRBS test:\n");
    std::vector<std::pair<std::string, LiLine>> lines;
    if (nAt == std::string::npos) return lines;
    std::string report = out.substr(nAt);
    // "  PRBS Li[3]            : SYNC ..." reads as a report line "Li[3]: SYNC ...".
    const std::regex prefix(R"(  PRBS (Li\[\d\]) +: )");
    report = std::regex_replace(report, prefix, "$1: ");
    return LastReportIn(report);
}

// Receiver (verbose: a line per buffer), then the PRBS test, then the device; once the checker had time
// to sync, the counters are cleared.
void StartPrbs(E2eSession& s, const std::string& pattern) {
    ASSERT_TRUE(s.Wait(kReady));
    ASSERT_TRUE(s.KeysThenWait("rv", "Setting verbose setting to ON for Burst Receiver[0] Thread\n"));
    ASSERT_TRUE(s.KeysThenWait("x" + pattern + "\n", "Burst Receiver Hwy[0] PRBS checker is hunting for pattern sync\n"));
    ASSERT_TRUE(s.KeysThenWait("e", "Enable g_hPhysDevs.hBurst\n"));
    ASSERT_TRUE(s.WaitMore(kVerbose, 10));
    ASSERT_TRUE(s.KeysThenWait("c", kCleared));
}

// Waits for nBuffers buffers in all, then prints the report; the unknown key after it marks its end.
std::vector<std::pair<std::string, LiLine>> ReportAfter(E2eSession& s, size_t nBuffers) {
    EXPECT_TRUE(s.Wait(kVerbose, nBuffers));
    EXPECT_TRUE(s.KeysThenWait("X8", "Key '8' pressed\nUnknown command"));
    return LastReport(s.Out());
}

unsigned long long Sum(const std::vector<std::pair<std::string, LiLine>>& lines,
                       unsigned long long LiLine::*pField) {
    unsigned long long nSum = 0;
    for (const auto& line : lines) nSum += line.second.*pField;
    return nSum;
}

void ExpectCleanEnd(E2eSession& s) {
    ASSERT_TRUE(s.KeysThenWait("x", "PRBS test Hwy[0] stopped; 'X' shows its results\n"));
    const E2eResult run = s.Finish();
    EXPECT_EQ(0, run.nExitStatus);
    ExpectNoSanitizerReport(run);
}

TEST(PrbsE2e, CleanLoopHasNoErrorOnAnyLi) {
    for (const char* pszPattern : {"15", "11"}) {
        E2eSession s;
        ASSERT_NO_FATAL_FAILURE(StartPrbs(s, pszPattern));
        const auto lines = ReportAfter(s, 50);
        const std::string out = s.Out();
        if (std::string(pszPattern) == "15") {
            ASSERT_EQ(8u, lines.size()) << out.substr(out.rfind("PRBS test Hwy"));
            for (const auto& line : lines) {
                EXPECT_EQ("SYNC   ", line.second.sync) << line.first;
                EXPECT_GT(line.second.nBits, 0u) << line.first;
            }
        } else {
            EXPECT_EQ(0u, lines.size()) << "every timeslot clean";
            EXPECT_NE(std::string::npos, out.find("248 of 248 timeslots in sync without errors\n"));
        }
        EXPECT_EQ(0u, Sum(lines, &LiLine::nErrors)) << pszPattern;
        EXPECT_EQ(0u, Sum(lines, &LiLine::nLosses)) << pszPattern;
        EXPECT_EQ(0u, Sum(lines, &LiLine::nEs)) << pszPattern;
        ASSERT_NO_FATAL_FAILURE(ExpectCleanEnd(s));
    }
}

// The 300th read has bit 0 of buffer byte 17 (Li 1, TS 2) flipped: one bit error on Li 1, nothing else.
TEST(PrbsE2e, OneFlippedBitIsOneBitErrorOnLi1) {
    for (const char* pszPattern : {"15", "11"}) {
        E2eSession s({"/TU"}, "rx 300 flip 17 0x01\n");
        ASSERT_NO_FATAL_FAILURE(StartPrbs(s, pszPattern));
        ASSERT_LT(CountOccurrences(s.Out(), kVerbose), 250u) << "the counters were cleared too late";
        const auto lines = ReportAfter(s, 320);
        const std::string want = std::string(pszPattern) == "15" ? "Li[1]" : "Li[1] TS02";
        ASSERT_EQ(std::string(pszPattern) == "15" ? 8u : 1u, lines.size()) << pszPattern;
        for (const auto& line : lines) {
            EXPECT_EQ(line.first == want ? 1u : 0u, line.second.nErrors) << pszPattern << " " << line.first;
            EXPECT_EQ(line.first == want ? 1u : 0u, line.second.nEs) << pszPattern << " " << line.first;
            EXPECT_EQ(0u, line.second.nSes) << line.first;
            EXPECT_EQ(0u, line.second.nLosses) << line.first;
            EXPECT_EQ("SYNC   ", line.second.sync) << line.first;
        }
        EXPECT_EQ(1u, Sum(lines, &LiLine::nErrors));
        if (std::string(pszPattern) == "11") {
            EXPECT_NE(std::string::npos, s.Out().find("247 of 248 timeslots in sync without errors\n"));
        }
        ASSERT_NO_FATAL_FAILURE(ExpectCleanEnd(s));
    }
}

TEST(PrbsE2e, InsertedErrorIsExactlyOneBitError) {
    E2eSession s;
    ASSERT_NO_FATAL_FAILURE(StartPrbs(s, "15"));
    ASSERT_TRUE(s.KeysThenWait("y", "PRBS test Hwy[0] one bit error goes into the next buffer sent\n"));
    const auto lines = ReportAfter(s, CountOccurrences(s.Out(), kVerbose) + 20);
    ASSERT_EQ(8u, lines.size());
    EXPECT_EQ(1u, lines[0].second.nErrors) << "on Li 0";
    EXPECT_EQ(1u, Sum(lines, &LiLine::nErrors));
    EXPECT_EQ(0u, Sum(lines, &LiLine::nLosses));
    ASSERT_NO_FATAL_FAILURE(ExpectCleanEnd(s));
}

// 'a' stops the receiver and the sender, and with them the PRBS test: 'X' says stopped, 'x' starts anew.
TEST(PrbsE2e, AbortStopsTheTestAndItsReportSaysSo) {
    E2eSession s;
    ASSERT_NO_FATAL_FAILURE(StartPrbs(s, "15"));
    ASSERT_TRUE(s.KeysThenWait("aX", " frames checked ("));
    const std::string out = s.Out();
    EXPECT_NE(std::string::npos, out.find("PRBS test Hwy[0] 2^15-1 (O.151) stopped: ", out.rfind("Key 'X' pressed"))) << out;
    ASSERT_TRUE(s.KeysThenWait("rx15\n", "Burst Receiver Hwy[0] PRBS checker is hunting for pattern sync\n"));
    ASSERT_NO_FATAL_FAILURE(ExpectCleanEnd(s));
}

// Three frames lost before the 300th read, named by the frame reference: the checker moves every Li on by
// their bits, so the loss costs no bit error, sync loss or errored second.
TEST(PrbsE2e, FramesNamedLostCostNoErrorAndNoSyncLoss) {
    E2eSession s({"/TU"}, "rx 300 lose 3\n");
    ASSERT_NO_FATAL_FAILURE(StartPrbs(s, "15"));
    const auto lines = ReportAfter(s, 330);
    ASSERT_EQ(8u, lines.size());
    for (const auto& line : lines) {
        EXPECT_EQ(0u, line.second.nLosses) << line.first;
        EXPECT_EQ("SYNC   ", line.second.sync) << line.first;
        EXPECT_EQ(0u, line.second.nErrors) << line.first;
        EXPECT_EQ(0u, line.second.nSes) << line.first;
    }
    EXPECT_EQ(1u, CountOccurrences(s.Out(), "DemoBurstReceiver[0] 3 frames lost before frame ID "));
    ASSERT_NO_FATAL_FAILURE(ExpectCleanEnd(s));
}

// Each of the longer O.150 patterns, QRSS and the fixed T1 words on the loop: every Li in sync without
// errors; 'y' then puts one error into Li 0, which 'X' shows beside "inserted 1".
TEST(PrbsE2e, EveryNewPatternRunsCleanAndShowsTheInsertedError) {
    for (const char* pszPattern : {"20", "23", "QRSS", "1in8", "3in24"}) {
        E2eSession s;
        ASSERT_NO_FATAL_FAILURE(StartPrbs(s, pszPattern));
        auto lines = ReportAfter(s, 50);
        ASSERT_EQ(8u, lines.size()) << pszPattern;
        for (const auto& line : lines) {
            EXPECT_EQ("SYNC   ", line.second.sync) << pszPattern << " " << line.first;
            EXPECT_GT(line.second.nBits, 0u) << pszPattern << " " << line.first;
            EXPECT_EQ(0u, line.second.nErrors) << pszPattern << " " << line.first;
        }
        ASSERT_TRUE(s.KeysThenWait("y", "PRBS test Hwy[0] one bit error goes into the next buffer sent\n"));
        lines = ReportAfter(s, CountOccurrences(s.Out(), kVerbose) + 20);
        ASSERT_EQ(8u, lines.size()) << pszPattern;
        EXPECT_EQ(1u, lines[0].second.nErrors) << pszPattern;
        EXPECT_EQ(1u, lines[0].second.nInserted) << pszPattern;
        EXPECT_EQ(1u, Sum(lines, &LiLine::nErrors)) << pszPattern;
        EXPECT_EQ(1u, Sum(lines, &LiLine::nInserted)) << pszPattern;
        EXPECT_EQ(0u, Sum(lines, &LiLine::nLosses)) << pszPattern;
        ASSERT_NO_FATAL_FAILURE(ExpectCleanEnd(s));
    }
}

// 'Y' at 1e-4 for a while, then off: once the last buffer with errors came back, every Li shows as many
// errors as were put into it, and no sync loss.
TEST(PrbsE2e, ErrorsAtARateAreMeasuredAsInserted) {
    E2eSession s;
    ASSERT_NO_FATAL_FAILURE(StartPrbs(s, "15"));
    ASSERT_TRUE(s.KeysThenWait("Y4\n", "PRBS test Hwy[0] inserts bit errors at a rate of 1e-4\n"));
    ASSERT_TRUE(s.Wait(kVerbose, CountOccurrences(s.Out(), kVerbose) + 60));
    ASSERT_TRUE(s.KeysThenWait("Y0\n", "PRBS test Hwy[0] inserts no more bit errors\n"));
    const auto lines = ReportAfter(s, CountOccurrences(s.Out(), kVerbose) + 20);
    ASSERT_EQ(8u, lines.size());
    for (const auto& line : lines) {
        EXPECT_GT(line.second.nInserted, 0u) << line.first;
        EXPECT_EQ(line.second.nInserted, line.second.nErrors) << line.first;
        EXPECT_EQ(0u, line.second.nLosses) << line.first;
        EXPECT_EQ("SYNC   ", line.second.sync) << line.first;
    }
    ASSERT_TRUE(s.KeysThenWait("Y", "PRBS bit error rate 1e-N, N = 3 to 9, 0 = none [0]: "));
    ASSERT_TRUE(s.KeysThenWait("2\n", "Invalid bit error rate exponent 2: enter 3 to 9, or 0\n"));
    ASSERT_NO_FATAL_FAILURE(ExpectCleanEnd(s));
}

// The refusals and the replies of the keys before a test ran.
TEST(PrbsE2e, KeysRefuseWithoutReceiverWhileAnotherSenderRunsAndBeforeAnyRun) {
    E2eOptions options;
    options.args = {"/TU", "/Zx15\\rXyrsx11\\rarx7\\rcq"};
    const E2eResult run = RunProgram(options);
    EXPECT_EQ(0, run.nExitStatus);
    ExpectNoSanitizerReport(run);
    const std::string prompt = "PRBS pattern: 15 = 2^15-1 per Li, 11 = 2^11-1 per timeslot [15]: ";
    const std::string want = "Key 'x' pressed\n" + prompt + "15\n" +
                             "Burst Receiver Hwy[0] The Burst Receiver is not yet running. Start with 'r' or 'R'.\n"
                             "Key 'X' pressed\n"
                             "PRBS test has not run. Start it with 'x'.\n"
                             "Key 'y' pressed\n"
                             "PRBS test is not running. Start it with 'x'.\n"
                             "Key 'r' pressed\n"
                             "Key 's' pressed\n"
                             "BurstSender[0]. Continously send static values\n"
                             "BurstSender[0]. ExpressCard\n"
                             "Key 'x' pressed\n" + prompt + "11\n" +
                             "Burst Sender Hwy[0] already running. Stop it with 'a' before the PRBS test.\n"
                             "Key 'a' pressed\n"
                             "Key 'r' pressed\n"
                             "Key 'x' pressed\n" + prompt + "7\n" +
                             "Invalid PRBS pattern 7: enter 15, 11, 20, 23, QRSS, 1in8 or 3in24\n"
                             "Key 'c' pressed\n" + kCleared + "Key 'q' pressed\n";
    const size_t nAt = run.out.find("Key 'x' pressed\n");
    ASSERT_NE(std::string::npos, nAt) << run.out;
    EXPECT_EQ(want, run.out.substr(nAt, want.size()));
}

// The unattended test with the PRBS pattern: the summary's Li lines, the verdict, the exit status and
// the results file's prbs member, which holds the summary's figures.
struct UnattendedCase {
    const char* pszName;
    std::vector<std::string> args;
    std::string scenario;
    int nExitStatus;
    std::string verdict;
    unsigned long long errorsOnLi[8];
};

void ExpectPrbsResults(const E2eResult& run, const UnattendedCase& c) {
#ifndef _WIN32
    const std::string text = ReadFileText(run.dir + "/results.json");
    nlohmann::json json;
    try {
        json = nlohmann::json::parse(text);
    } catch (const std::exception& e) {
        ADD_FAILURE() << c.pszName << ": " << e.what() << "\n" << text;
        return;
    }
    EXPECT_EQ(c.verdict, json["verdict"]) << c.pszName;
    EXPECT_EQ(c.args[2] == "/P15" ? 15 : 11, json["prbs"]["pattern"]) << c.pszName;
    ASSERT_EQ(8u, json["prbs"]["per_li"].size()) << c.pszName;
    const auto lines = LastSummary(run.out);
    ASSERT_EQ(8u, lines.size()) << c.pszName;
    for (size_t nLi = 0; nLi < 8; ++nLi) {
        const nlohmann::json& li = json["prbs"]["per_li"][nLi];
        const LiLine& line = lines[nLi].second;
        EXPECT_EQ(true, li["sync"]) << c.pszName << " Li " << nLi;
        EXPECT_EQ(line.nBits, li["bits"].get<unsigned long long>()) << c.pszName << " Li " << nLi;
        EXPECT_GT(line.nBits, 0u) << c.pszName << " Li " << nLi;
        EXPECT_EQ(c.errorsOnLi[nLi], li["bit_errors"].get<unsigned long long>()) << c.pszName << " Li " << nLi;
        EXPECT_EQ(line.nErrors, li["bit_errors"].get<unsigned long long>()) << c.pszName << " Li " << nLi;
        EXPECT_EQ(line.nEs, li["es"].get<unsigned long long>()) << c.pszName << " Li " << nLi;
        EXPECT_EQ(line.nSes, li["ses"].get<unsigned long long>()) << c.pszName << " Li " << nLi;
        EXPECT_EQ(line.nLosses, li["sync_losses"].get<unsigned long long>()) << c.pszName << " Li " << nLi;
        EXPECT_DOUBLE_EQ(static_cast<double>(line.nErrors) / static_cast<double>(line.nBits), li["ber"].get<double>())
            << c.pszName << " Li " << nLi;
    }
#else
    (void)run;
    (void)c;
#endif
}

TEST(PrbsE2e, UnattendedRunCarriesThePrbsFiguresAndVerdict) {
    const UnattendedCase cases[] = {
        {"clean 15", {"/TU", "/X4", "/P15", "/Rresults.json"}, "", 0, "pass", {0, 0, 0, 0, 0, 0, 0, 0}},
        // Three bits of one byte: three bit errors, not one errored byte.
        {"flip 11", {"/TU", "/X4", "/P11", "/Rresults.json"}, "rx 150 flip 17 0x0B\n", 2, "fail", {0, 3, 0, 0, 0, 0, 0, 0}},
    };
    for (const UnattendedCase& c : cases) {
        E2eOptions options;
        options.args = c.args;
        options.scenario = c.scenario;
        options.nTimeoutMs = 120000;
        const E2eResult run = RunProgram(options);
        ExpectNoSanitizerReport(run);
        EXPECT_EQ(c.nExitStatus, run.nExitStatus) << c.pszName << run.out;
        EXPECT_NE(std::string::npos, run.out.find("Summary of the PRBS test:\n")) << c.pszName;
        const std::string verdict = c.verdict == "pass" ? "Verdict: PASS\n" : "Verdict: FAIL: 3 PRBS bit errors on Li 1\n";
        EXPECT_NE(std::string::npos, run.out.find(verdict)) << c.pszName << run.out;
        EXPECT_NE(std::string::npos, run.log.find(verdict)) << c.pszName;
        ExpectPrbsResults(run, c);
    }
}

// Every pattern as the unattended test on the loop; pattern 11 on framed E1 and on T1 with the bytes of
// timeslots that carry no data (TS 0; T1 TS 25-31) spoilt on the way: nothing checks them, so the run
// passes, and each Li checked exactly its data timeslots' bits.
TEST(PrbsE2e, UnattendedRunsOfEveryPatternPassOnTheDataTimeslots) {
    struct {
        std::vector<std::string> args;
        std::string scenario;
        std::string pattern;    // as the results file gives it
        unsigned long long nBitsPerFrame;
    } cases[] = {
        {{"/TU", "/X2", "/P11", "/GC", "/Rresults.json"}, "rx 40 flip 3 0xFF\nrx 60 flip 256 0x0F\n", "11", 248},
        {{"/TU", "/X2", "/P11", "/MT", "/Rresults.json"}, "rx 40 flip 0 0xFF\nrx 60 flip 200 0xFF\nrx 70 flip 255 0x01\n", "11", 192},
        {{"/TU", "/X2", "/P20", "/Rresults.json"}, "", "20", 248},
        {{"/TU", "/X2", "/P23", "/GN", "/Rresults.json"}, "", "23", 256},
        {{"/TU", "/X2", "/PQRSS", "/MT", "/Rresults.json"}, "", "\"QRSS\"", 192},
        {{"/TU", "/X2", "/P1IN8", "/MT", "/Rresults.json"}, "rx 40 flip 1 0xFF\n", "\"1in8\"", 192},
        {{"/TU", "/X2", "/P3in24", "/MT", "/Rresults.json"}, "", "\"3in24\"", 192},
    };
    for (const auto& c : cases) {
        E2eOptions options;
        options.args = c.args;
        options.scenario = c.scenario;
        options.nTimeoutMs = 120000;
        const E2eResult run = RunProgram(options);
        ExpectNoSanitizerReport(run);
        const std::string name = c.args[2] + " " + c.args[3];
        EXPECT_EQ(0, run.nExitStatus) << name << run.out;
        EXPECT_NE(std::string::npos, run.out.find("Verdict: PASS\n")) << name << run.out;
#ifndef _WIN32
        const std::string text = ReadFileText(run.dir + "/results.json");
        nlohmann::json json;
        try {
            json = nlohmann::json::parse(text);
        } catch (const std::exception& e) {
            ADD_FAILURE() << name << ": " << e.what() << "\n" << text;
            continue;
        }
        EXPECT_EQ(nlohmann::json::parse(c.pattern), json["prbs"]["pattern"]) << name;
        const unsigned long long nFrames = json["frames_checked"].get<unsigned long long>();
        ASSERT_GT(nFrames, 0u) << name;
        for (const nlohmann::json& li : json["prbs"]["per_li"]) {
            EXPECT_EQ(true, li["sync"]) << name;
            EXPECT_EQ(nFrames * c.nBitsPerFrame, li["bits"].get<unsigned long long>()) << name;
            EXPECT_EQ(0u, li["bit_errors"].get<unsigned long long>()) << name;
            EXPECT_EQ(0u, li["unavailable"].get<unsigned long long>()) << name;
            EXPECT_EQ(li["seconds"], li["efs"]) << name;
        }
#endif
    }
}

}  // namespace

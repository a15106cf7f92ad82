// SPDX-License-Identifier: MIT
// The program against what the outside does to it: a console that takes nothing, standard output
// closed, a signal without /X.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <chrono>
#include <string>
#include <nlohmann/json.hpp>
#include "support/child_process.h"
#include "support/e2e.h"

namespace {

constexpr int kWaitMs = 60000;

// The figure of a summary line ("  Counter reads failed  : 0" gives "0").
std::string SummaryValue(const std::string& text, const std::string& label) {
    const size_t nAt = text.rfind("  " + label);
    if (nAt == std::string::npos) return "(no line)";
    const size_t nValue = text.find(": ", nAt) + 2;
    return text.substr(nValue, text.find('\n', nValue) - nValue);
}

}  // namespace

// Standard output a pipe that is full from the start and never read: the run starts, ends on time and
// writes its results; the log has every line.
TEST(ConsoleE2e, ConsoleThatTakesNothingHoldsUpNeitherTheRunNorItsEnd) {
    const std::string dir = MakeTempDir();
    const std::string fifo = dir + "/console.fifo";
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
    const int nRead = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    const int nFill = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    ASSERT_LE(0, nRead);
    ASSERT_LE(0, nFill);
    const std::string block(4096, '#');
    for (size_t cb : {block.size(), size_t{1}}) {
        while (write(nFill, block.data(), cb) > 0) {
        }
    }
    ChildOptions child;
    child.program = VORN_PROGRAM_PATH;
    child.args = {"/TU", "/X3", "/Rr.json"};
    child.dir = dir;
    child.dropEnv = {"ZEMSIM_"};
    child.outPath = fifo;
    std::string error;
    const auto start = std::chrono::steady_clock::now();
    ChildProcess* pChild = ChildStart(child, &error);
    ASSERT_NE(nullptr, pChild) << error;
    const ChildEnd end = ChildFinish(pChild, kWaitMs);
    const double dSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    close(nFill);
    close(nRead);
    EXPECT_FALSE(end.bTimedOut);
    EXPECT_EQ(0, end.nExitStatus) << end.err;
    // Start-up, the 3 s and the end, and the end's short wait for the console: nowhere near the deadline.
    EXPECT_LT(dSeconds, 30.0);
    const nlohmann::json json = nlohmann::json::parse(ReadFileText(dir + "/r.json"));
    EXPECT_EQ("pass", json["verdict"]);
    EXPECT_GE(json["seconds_run"].get<double>(), 3.0);
    const std::string log = ReadFileText(dir + "/VornBurstEx.log");
    EXPECT_NE(std::string::npos, log.find("Unattended test running\n"));
    EXPECT_NE(std::string::npos, log.find("Verdict: PASS\n"));
    EXPECT_NE(std::string::npos, log.find("Exiting...\n"));
}

// Started with standard output closed, the log does not take its place: every line is there once.
TEST(ConsoleE2e, WithStandardOutputClosedTheLogHoldsEachLineOnce) {
    const std::string dir = MakeTempDir();
    ChildOptions child;
    child.program = "/bin/sh";
    child.args = {"-c", "exec \"$0\" \"$@\" >&-", VORN_PROGRAM_PATH, "/TU", "/Zhq"};
    child.dir = dir;
    child.dropEnv = {"ZEMSIM_"};
    std::string error;
    ChildProcess* pChild = ChildStart(child, &error);
    ASSERT_NE(nullptr, pChild) << error;
    const ChildEnd end = ChildFinish(pChild, kWaitMs);
    EXPECT_EQ(0, end.nExitStatus) << end.err;
    const std::string log = ReadFileText(dir + "/VornBurstEx.log");
    EXPECT_EQ(1u, CountOccurrences(log, "Log file is VornBurstEx.log\n")) << log.substr(0, 300);
    EXPECT_EQ(1u, CountOccurrences(log, "Press 'h' for help\n"));
    EXPECT_EQ(1u, CountOccurrences(log, "Exiting...\n"));
}

// The summary without /X says what is so. After a signal with nothing started: nothing received and no
// counter read failed (the counters of the period that began with the program were read once the device
// was open). With the receiver running (its summary by 'W', which takes the same figures): receiving.
TEST(ConsoleE2e, SummaryWithoutUnattendedTestIsTrue) {
    E2eOptions options;
    options.args = {"/TU"};
    E2eProcess* pRun = StartProgram(options);
    ASSERT_TRUE(WaitForOutput(pRun, kE2ePressH, kWaitMs));
    ASSERT_EQ(0, kill(ProcessId(pRun), SIGTERM));
    ASSERT_TRUE(WaitForOutput(pRun, "Exiting...\n", kWaitMs)) << CurrentOutput(pRun);
    const E2eResult run = FinishProgram(pRun);
    ExpectNoSanitizerReport(run);
    EXPECT_EQ(1, run.nExitStatus);
    EXPECT_NE(std::string::npos, run.out.find("Verdict: ABORTED: SIGTERM ended the program\n"));
    EXPECT_EQ("0", SummaryValue(run.out, "ERROR lines"));
    EXPECT_EQ("0", SummaryValue(run.out, "Counter reads failed"));
    EXPECT_EQ("no", SummaryValue(run.out, "Hardware receiving"));

    pRun = StartProgram(options);
    ASSERT_TRUE(WaitForOutput(pRun, kE2ePressH, kWaitMs));
    SendKeys(pRun, "erv");
    ASSERT_TRUE(WaitForOutput(pRun, "BurstReceiver[0][0] (len=32768)", kWaitMs)) << CurrentOutput(pRun);
    SendKeys(pRun, "vW");
    ASSERT_TRUE(WaitForOutput(pRun, "  Hardware receiving    : ", kWaitMs)) << CurrentOutput(pRun);
    const E2eResult receiving = FinishProgram(pRun);
    ExpectNoSanitizerReport(receiving);
    EXPECT_EQ("0", SummaryValue(receiving.out, "Counter reads failed"));
    EXPECT_EQ("yes", SummaryValue(receiving.out, "Hardware receiving"));
}

// End-to-end runs of the statistics commands 't', 'z' and 'Z' against the virtual board.
// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>
#include "support/e2e.h"

namespace {

using Clock = std::chrono::steady_clock;

// Upper limit in milliseconds for a single wait, generous so that a slow machine does not fail;
// the timing checks below set their own, tighter bounds.
constexpr int kWaitMs = 10000;

// Every counter of both directions set to its own value; the device is never enabled, so they stay.
// The driver clock stands at 2023-11-14 22:13:20.123 UTC.
const char kCounterScenario[] =
    "time 133444736001234567 frozen\n"
    "attr burst 13 0x1234\nattr burst 14 0x1233\nattr burst 15 0x11\nattr burst 16 77\n"
    "attr burst 17 2\nattr burst 18 0x2468000\nattr burst 19 3\nattr burst 20 4\nattr burst 21 5\n"
    "attr burst 22 6\nattr burst 23 291\nattr burst 24 7\nattr burst 38 4096\nattr burst 39 2048\n"
    "attr burst 42 12\nattr burst 43 31\nattr burst 44 9\n"
    "attr burst 50 101\nattr burst 52 103\nattr burst 53 104\n"
    "attr burst 25 0x4321\nattr burst 26 0x4320\nattr burst 27 0x22\nattr burst 28 88\n"
    "attr burst 29 8\nattr burst 30 0x3579000\nattr burst 31 10\nattr burst 32 11\nattr burst 33 12\n"
    "attr burst 34 13\nattr burst 35 530\nattr burst 36 14\nattr burst 40 8192\nattr burst 41 1024\n"
    "attr burst 45 15\nattr burst 46 16\nattr burst 47 17\n"
    "attr burst 59 201\nattr burst 61 203\nattr burst 62 204\n";

// One whole cycle, receive half then send half. The frozen clock makes both time stamps constant,
// so the cycle can be compared as a single string. Starts comes out in decimal here (0x1234 is
// 4660), while Amount is bare hex without 0x.
const char kStatsCycle[] =
    "\n"
    "11-14 22:13:20.123 Burst Recv:: Starts:4660, Completes:4659, Partial:=17, Full=77, Aborts:2, "
    "Amount:2468000, Errors:3, OUErrors:4, OUErrUser:5, DMABusy:6, Notify:291, NotifyPartial:7, "
    "FIFO Size:4096, Trigger:2048, Count:12, Peak:31, TriggerCount:9\n"
    "\n"
    "Burst Recv:: stat_Reserved1:101, stat_Reserved3:103, stat_Reserved4:104\n"
    "11-14 22:13:20.123 Burst Send:: Starts:17185, Completes:17184, Partial:=34, Full=88, Aborts:8, "
    "Amount:3579000, Errors:10, OUErrors:11, OUErrUser:12, DMABusy:13, Notify:530, NotifyPartial:14, "
    "FIFO Size:8192, Trigger:1024, Count:15, Peak:16, TriggerCount:17\n"
    "\n"
    "Burst Send:: stat_Reserved1:201, stat_Reserved3:203, stat_Reserved4:204\n";

// The same receive counters in the report's form: no time stamp, no reserved counters, and Starts,
// Completes, Partial and Amount in hex with 0x, so 4660 in the cycle line is 0x1234 here.
const char kRecvReport[] =
    "\nBurst Recv::\n Starts:\t0x1234,\n Completes:\t0x1233,\n Partial:\t0x11,\n Full\t\t77,\n Aborts:\t2,\n"
    " Amount:\t0x2468000,\n Errors:\t3,\n OUErrors:\t4,\n OUErrUser:\t5,\n DMABusy:\t6,\n Notify:\t291,\n"
    " NotifyPartial:\t7,\n FIFO Size:\t4096,\n Trigger:\t2048,\n Count:\t\t12,\n Peak:\t\t31,\n"
    " TriggerCount:\t9\n\n";

const char kSendReport[] =
    "\nBurst Send::\n Starts:\t0x4321,\n Completes:\t0x4320,\n Partial:\t0x22,\n Full\t\t88,\n Aborts:\t8,\n"
    " Amount:\t0x3579000,\n Errors:\t10,\n OUErrors:\t11,\n OUErrUser:\t12,\n DMABusy:\t13,\n Notify:\t530,\n"
    " NotifyPartial:\t14,\n FIFO Size:\t8192,\n Trigger:\t1024,\n Count:\t\t15,\n Peak:\t\t16,\n"
    " TriggerCount:\t17\n\n";

// Counted as well as searched for: its number of occurrences tells how often a key press went
// through the start path.
const char kStarting[] = "Starting Stats Thread\n";
const char kTerminating[] = "DemoStatsThread() terminating.\n";
// The opening of a cycle's last line. Its second occurrence proves that the first cycle is out in
// full, so a comparison with the whole cycle text cannot meet a half-printed one.
const char kSendReserved[] = "Burst Send:: stat_Reserved1:";

// Returns with the program still running and ready for keys; the caller ends it with
// FinishProgram. The check is an EXPECT because gtest's ASSERT macros only work in functions
// returning void.
E2eProcess* StartBoard(const std::string& scenario) {
    E2eOptions options;
    options.args = {"/TU"};
    options.scenario = scenario;
    E2eProcess* pProcess = StartProgram(options);
    EXPECT_TRUE(WaitForOutput(pProcess, "Press 'h' for help\n", kWaitMs)) << CurrentOutput(pProcess);
    return pProcess;
}

long ElapsedMs(Clock::time_point since) {
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

// The fps figures of every frame-reference line in text, in order.
std::vector<long> FpsFigures(const std::string& text) {
    std::vector<long> figures;
    const std::string marker = "Burst FRef:: ";
    for (size_t pos = text.find(marker); pos != std::string::npos; pos = text.find(marker, pos + 1)) {
        // strtol stops at the blank before "fps", so "Burst FRef:: 8000 fps" yields 8000; a
        // negative rate keeps its sign.
        figures.push_back(std::strtol(text.c_str() + pos + marker.size(), nullptr, 10));
    }
    return figures;
}

}  // namespace

TEST(StatsThreadRun, PrintsTheCycleOnceASecondAndEndsWithinACycleOfTurningOff) {
    E2eProcess* pProcess = StartBoard(kCounterScenario);
    SendKeys(pProcess, "t");
    ASSERT_TRUE(WaitForOutput(pProcess, kSendReserved, kWaitMs, 2)) << CurrentOutput(pProcess);
    const std::string running = CurrentOutput(pProcess);
    EXPECT_NE(std::string::npos, running.find(std::string("Key 't' pressed\n") + kStarting + kStatsCycle)) << running;
    // No Burst traffic: the frame reference counter stays 0 and no rate line is printed.
    EXPECT_EQ(std::string::npos, running.find("Burst FRef::")) << running;

    SendKeys(pProcess, "t");
    ASSERT_TRUE(WaitForOutput(pProcess, "Key 't' pressed\n", kWaitMs, 2));
    const Clock::time_point offAt = Clock::now();
    ASSERT_TRUE(WaitForOutput(pProcess, kTerminating, kWaitMs)) << CurrentOutput(pProcess);
    // The thread notices the cleared flag only after its sleep of about a second, so two seconds
    // cover that sleep with room to spare.
    EXPECT_LT(ElapsedMs(offAt), 2000);
    const std::string stopped = CurrentOutput(pProcess);
    // 't' off prints nothing itself; the terminating line comes at the top of the next cycle.
    const size_t nOffEcho = stopped.rfind("Key 't' pressed\n");
    // 16 is the length of the echo line including its newline, so what remains is only what
    // followed the second press.
    const std::string afterOff = stopped.substr(nOffEcho + 16);
    EXPECT_EQ(std::string::npos, afterOff.find(kStarting)) << afterOff;
    // find gives the first match, and it must sit exactly one line length before the end: the
    // terminating line occurs once and nothing is printed after it.
    EXPECT_EQ(afterOff.size() - std::string(kTerminating).size(), afterOff.find(kTerminating)) << afterOff;

    // On again: a new thread starts at once.
    SendKeys(pProcess, "t");
    ASSERT_TRUE(WaitForOutput(pProcess, kStarting, kWaitMs, 2));
    // Counted after the restart, so the wait below needs one more complete cycle and cannot be met
    // by those of the first thread.
    const size_t nCyclesBefore = CountOccurrences(CurrentOutput(pProcess), kStatsCycle);
    ASSERT_TRUE(WaitForOutput(pProcess, kStatsCycle, kWaitMs, nCyclesBefore + 1)) << CurrentOutput(pProcess);

    const E2eResult result = FinishProgram(pProcess);
    EXPECT_EQ(0, result.nExitStatus);
    EXPECT_NE(std::string::npos, result.log.find(std::string(kStarting) + kStatsCycle)) << result.log;
    ExpectNoSanitizerReport(result);
}

// 't' off and on again while the thread sleeps: the thread goes on and no second one starts.
TEST(StatsThreadRun, QuickOffAndOnKeepsOneThreadPrintingOnceACycle) {
    E2eProcess* pProcess = StartBoard(kCounterScenario);
    SendKeys(pProcess, "t");
    ASSERT_TRUE(WaitForOutput(pProcess, kSendReserved, kWaitMs, 2)) << CurrentOutput(pProcess);
    // Both presses go out together just after a cycle's last line, while the thread sleeps, so the
    // flag is off and on again before the thread looks at it.
    SendKeys(pProcess, "tt");
    const Clock::time_point toggledAt = Clock::now();
    // The second press prints the starting line even though the old thread carries on, so this
    // line alone does not show a new thread; the cycle timing and the terminating count below do.
    ASSERT_TRUE(WaitForOutput(pProcess, kStarting, kWaitMs, 2)) << CurrentOutput(pProcess);
    const size_t nCycles = CountOccurrences(CurrentOutput(pProcess), kStatsCycle);
    // One thread needs a full sleep per cycle; two would print the next cycles about together.
    ASSERT_TRUE(WaitForOutput(pProcess, kStatsCycle, kWaitMs, nCycles + 3)) << CurrentOutput(pProcess);
    // Three more cycles from one thread take about three seconds. Two threads would deliver them
    // within about two, which 2500 ms tells apart.
    EXPECT_GE(ElapsedMs(toggledAt), 2500);
    const std::string out = CurrentOutput(pProcess);
    EXPECT_EQ(0u, CountOccurrences(out, kTerminating)) << out;

    SendKeys(pProcess, "t");
    ASSERT_TRUE(WaitForOutput(pProcess, kTerminating, kWaitMs)) << CurrentOutput(pProcess);
    // A second thread would end within the same cycle.
    EXPECT_FALSE(WaitForOutput(pProcess, kTerminating, 1500, 2)) << CurrentOutput(pProcess);
    const E2eResult result = FinishProgram(pProcess);
    EXPECT_EQ(0, result.nExitStatus);
    ExpectNoSanitizerReport(result);
}

// Runs both key orders, because whichever report comes first has to start the thread and wait for
// its counters.
TEST(BurstStatsRun, FirstReportStartsTheThreadAndWaitsTheLaterOneDoesNot) {
    struct { const char* pszFirst; const char* pszFirstReport; const char* pszSecond; const char* pszSecondReport; }
    cases[] = {
        {"z", kRecvReport, "Z", kSendReport},
        {"Z", kSendReport, "z", kRecvReport},
    };
    // Each case gets its own process: the thread keeps running after a report, so in a shared one
    // the second case would find it already started.
    for (auto& c : cases) {
        E2eProcess* pProcess = StartBoard(kCounterScenario);
        const Clock::time_point firstAt = Clock::now();
        SendKeys(pProcess, c.pszFirst);
        ASSERT_TRUE(WaitForOutput(pProcess, c.pszFirstReport, kWaitMs)) << c.pszFirst << CurrentOutput(pProcess);
        // Slightly under the one second wait, to leave room for timer and polling inaccuracy.
        EXPECT_GE(ElapsedMs(firstAt), 950) << c.pszFirst;
        const std::string first = CurrentOutput(pProcess);
        EXPECT_NE(std::string::npos,
                  first.find(std::string("Key '") + c.pszFirst + "' pressed\n" + kStarting + c.pszFirstReport))
            << first;

        const Clock::time_point secondAt = Clock::now();
        SendKeys(pProcess, c.pszSecond);
        ASSERT_TRUE(WaitForOutput(pProcess, c.pszSecondReport, kWaitMs)) << c.pszSecond << CurrentOutput(pProcess);
        // Below the 950 ms demanded of the first report, so a second wait of that length would
        // fail here.
        EXPECT_LT(ElapsedMs(secondAt), 900) << c.pszSecond;
        const std::string second = CurrentOutput(pProcess);
        EXPECT_NE(std::string::npos,
                  second.find(std::string("Key '") + c.pszSecond + "' pressed\n" + c.pszSecondReport))
            << second;
        // One starting line over both reports: the later key used the thread that was already
        // running.
        EXPECT_EQ(1u, CountOccurrences(second, kStarting)) << second;

        const E2eResult result = FinishProgram(pProcess);
        EXPECT_EQ(0, result.nExitStatus);
        EXPECT_NE(std::string::npos, result.log.find(c.pszFirstReport)) << result.log;
        ExpectNoSanitizerReport(result);
    }
}

// With the Burst device moving frames and the sender and receiver running, every cycle after the first
// shows the frame rate of the board, and a restarted thread goes on from the last count.
TEST(StatsThreadRun, FrameRateIsTheBoardsEightThousandFramesASecond) {
    E2eProcess* pProcess = StartBoard("");
    // The device and both directions are started before the statistics, so frames are already
    // moving when the first cycle reads the counter.
    SendKeys(pProcess, "ers");
    SendKeys(pProcess, "t");
    ASSERT_TRUE(WaitForOutput(pProcess, "Burst FRef:: ", kWaitMs, 4)) << CurrentOutput(pProcess);
    std::vector<long> figures = FpsFigures(CurrentOutput(pProcess));
    ASSERT_GE(figures.size(), 4u);
    // Starts at 1 because the first line has no earlier count to subtract from and so carries no
    // meaningful rate.
    for (size_t i = 1; i < figures.size(); ++i) {
        EXPECT_GE(figures[i], 7900) << i;
        EXPECT_LE(figures[i], 8100) << i;
    }

    SendKeys(pProcess, "t");
    ASSERT_TRUE(WaitForOutput(pProcess, kTerminating, kWaitMs)) << CurrentOutput(pProcess);
    // Taken once the thread has ended, so index nLines is the first line of the restarted thread.
    const size_t nLines = FpsFigures(CurrentOutput(pProcess)).size();
    SendKeys(pProcess, "t");
    ASSERT_TRUE(WaitForOutput(pProcess, "Burst FRef:: ", kWaitMs, nLines + 1)) << CurrentOutput(pProcess);
    figures = FpsFigures(CurrentOutput(pProcess));
    // The growth since the earlier thread's last cycle: at least its final sleep.
    EXPECT_GE(figures[nLines], 7900);

    const E2eResult result = FinishProgram(pProcess);
    EXPECT_EQ(0, result.nExitStatus);
    ExpectNoSanitizerReport(result);
}

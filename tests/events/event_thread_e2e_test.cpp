// Main event thread in the built program: events injected on the virtual board's main queue.
// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <string>
#include "support/e2e.h"

namespace {

// 2024-03-05 06:07:08.009 UTC in driver time, frozen, so every timestamp is exact.
const std::string kFrozenTime = "time 133540924280090000 frozen\n";
// Month, day and time without the year, plus the blank before the event's text. With the clock
// frozen, events injected at different moments carry the same stamp.
const std::string kStamp = "03-05 06:07:08.009 ";
// A line-interface event code of the virtual board with its text.
const std::string kLineCode = "0x103";
const std::string kLineText = "Loss of frame alignment";

// Keeps whether the text appeared before the program was told to quit. Tests assert bSeen first,
// so a wait that ran out is reported with the complete output.
struct EventRun {
    E2eResult result;
    bool bSeen;
};

// Starts /TU with the scenario, waits for `expected` (nOccurrences times), then quits.
EventRun RunUntil(const std::string& scenario, const std::string& expected, size_t nOccurrences = 1) {
    E2eOptions options;
    options.args = {"/TU"};
    options.scenario = kFrozenTime + scenario;
    E2eProcess* pProcess = StartProgram(options);
    const bool bSeen = WaitForOutput(pProcess, expected, 20000, nOccurrences);
    // Reached whether or not the text was seen, so the child process is ended and its output
    // collected in both cases.
    EventRun run = {FinishProgram(pProcess), bSeen};
    ExpectNoSanitizerReport(run.result);
    return run;
}

}  // namespace

TEST(EventThreadE2e, LineEventPrintsTextAloneOrWithItsData) {
    const std::string withoutData = kStamp + "E1/T1[3] Event: " + kLineText + "\n";
    const std::string withData = kStamp + "E1/T1[5] Event: " + kLineText + " (-7)\n";
    // The last value of an event line is its data: 0 prints the text alone, -7 adds " (-7)". The
    // run waits for the later event, so both lines are out when it quits.
    const EventRun run = RunUntil("event 10 17 3 0x1003 " + kLineCode + " 0 0\n"
                                  "event 20 17 5 0x1005 " + kLineCode + " 0 -7\n",
                                  withData);
    ASSERT_TRUE(run.bSeen) << run.result.out;
    // Searching for the two lines joined proves their order and that nothing was printed between
    // them.
    EXPECT_NE(std::string::npos, run.result.out.find(withoutData + withData)) << run.result.out;
    EXPECT_NE(std::string::npos, run.result.log.find(withoutData + withData)) << run.result.log;
}

TEST(EventThreadE2e, InvalidCodeAndUnknownDevice) {
    const std::string invalid = kStamp + "E1/T1[2] Invalid Event: 999 \n";
    // The scenario gives the object in lower case, 0x1234abcd, and the program prints its digits
    // in upper case.
    const std::string unknown = kStamp + "Event from an unknown object 0x1234ABCD\n";
    const EventRun run = RunUntil("event 10 17 2 0x1002 999 0 0\n"
                                  "event 20 5 1 0x1234abcd 1 0 0\n",
                                  unknown);
    ASSERT_TRUE(run.bSeen) << run.result.out;
    EXPECT_NE(std::string::npos, run.result.out.find(invalid + unknown)) << run.result.out;
}

TEST(EventThreadE2e, BurstEventsOfAnotherCodePrintOnlyOneIn5000) {
    // 5001 Burst events of code 7 (no text on the virtual board): the first and the 5001st print.
    const std::string line = kStamp + "Burst[0] Invalid Event: 7 \n";
    // The trailing 5001 repeats the Burst event. The unknown-object event comes later and serves
    // as an end mark: once its line shows, the Burst events before it have been handled.
    const EventRun run = RunUntil("event 10 43 0 0x2000 7 0 0 5001\n"
                                  "event 2000 5 1 0xD0E 1 0 0\n",
                                  "Event from an unknown object 0xD0E\n");
    ASSERT_TRUE(run.bSeen) << run.result.out;
    EXPECT_EQ(2u, CountOccurrences(run.result.out, line)) << run.result.out;
    // The same count for the bare "Burst[" rules out Burst lines with some other text.
    EXPECT_EQ(2u, CountOccurrences(run.result.out, "Burst[")) << run.result.out;
}

TEST(EventThreadE2e, FailedRepostOfReceiveEventIsReportedAndTheThreadGoesOn) {
    // Only the first re-post fails. The later 0xD0E event proves that the thread still reads its
    // queue afterwards.
    const EventRun run = RunUntil("result ZemDrvSetEventDataEx 0x80000002 1\n"
                                  "event 10 43 0 0x2000 2 0 0\n"
                                  "event 30 5 1 0xD0E 1 0 0\n",
                                  "Event from an unknown object 0xD0E\n");
    ASSERT_TRUE(run.bSeen) << run.result.out;
    const std::string line = "DemoIdleFunction: not able to add event to burst receive queue, result 0x80000002\n";
    EXPECT_EQ(1u, CountOccurrences(run.result.out, line)) << run.result.out;
    EXPECT_EQ(std::string::npos, run.result.out.find("ERROR(")) << "the re-post is not checked as a result";
    EXPECT_EQ(std::string::npos, run.result.out.find("DemoBurstReceiveFunction: Unknown event"));
}

TEST(EventThreadE2e, FailedReadEndsTheBatchAndTheNextSignalDrainsTheQueue) {
    // The first read fails: its event stays queued until the next event's signal wakes the thread.
    const std::string first = kStamp + "E1/T1[1] Event: " + kLineText + "\n";
    const std::string second = kStamp + "E1/T1[2] Event: " + kLineText + "\n";
    E2eOptions options;
    options.args = {"/TU"};
    options.scenario = kFrozenTime + "result ZemDrvGetEventData 0x80000002 1\n"
                                     "event 10 17 1 0x1001 " + kLineCode + " 0 0\n"
                                     "event 600 17 2 0x1002 " + kLineCode + " 0 0\n";
    // The program is driven by hand here because the exit question must be answered in the middle
    // of the run, which RunUntil cannot do.
    E2eProcess* pProcess = StartProgram(options);
    ASSERT_TRUE(WaitForOutput(pProcess, "Do you want to exit (Y/N) ", 20000));
    EXPECT_EQ(std::string::npos, CurrentOutput(pProcess).find("E1/T1[")) << "nothing read yet";
    // Until this answer the failed read holds things up; 'n' lets the program go on to the second
    // event.
    SendKeys(pProcess, "n");
    const bool bSeen = WaitForOutput(pProcess, second, 20000);
    const E2eResult result = FinishProgram(pProcess);
    ExpectNoSanitizerReport(result);
    ASSERT_TRUE(bSeen) << result.out;
    EXPECT_NE(std::string::npos, result.out.find("ERROR(0X80000002 [0.0]) Invalid parameter \n")) << result.out;
    // The first event's line directly before the second's shows that the failed read lost nothing
    // and that one signal led to both being read in order.
    EXPECT_NE(std::string::npos, result.out.find(first + second)) << result.out;
    EXPECT_EQ(0, result.nExitStatus);
}

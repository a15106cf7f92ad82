// Robustness end to end: a call that keeps failing in a thread's loop, a failed read in the liveness
// check of 'u', and a send the board takes only in part.
// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include "support/e2e.h"
#include "support/e2e_session.h"

namespace {

const std::string kReady = kE2ePressH;
const std::string kQuestion = kE2eExitQuestion;

}  // namespace

// The first event creation fails and the operator goes on: the main event thread's queue read then
// fails on every turn. Each turn waits before the next, so the operator who answers 'n' at once is
// asked again a few times a second, not as fast as he answers (before: thousands of ERROR lines).
TEST(Robustness, AFailingCallInAThreadLoopWaitsBeforeItTriesAgain) {
    E2eSession s({"/TU"}, "result ZemDrvCreateEvent 0x80000002 1\n");
    // Start-up's own questions (the queue and the devices then fail too) until the key loop runs. The
    // main thread waits on each of them, so a question still open once the key loop has shown is the
    // thread loop's: that one is answered below, as the others are, or the key could reach the command
    // reader. A moment's wait first, so that the key loop's line is out if it is coming.
    for (size_t nAnswered = 0;; ++nAnswered) {
        ASSERT_TRUE(s.Wait(kQuestion, nAnswered + 1));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        if (s.Out().find(kReady) != std::string::npos) break;
        s.Keys("n");
        ASSERT_LT(nAnswered, 20u) << s.Out();
    }
    constexpr int kAnswers = 5;
    std::chrono::steady_clock::duration answered{};
    for (int i = 0; i < kAnswers; ++i) {
        const size_t nAsked = CountOccurrences(s.Out(), kQuestion);
        // The question shows a moment before its thread reads the key; a key typed in between would go to
        // the command reader. The program gives no sign, so the answer comes a moment later, as an
        // operator's would, and only the time from the answer to the next question is counted.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const auto start = std::chrono::steady_clock::now();
        s.Keys("n");
        ASSERT_TRUE(s.Wait(kQuestion, nAsked + 1));
        answered += std::chrono::steady_clock::now() - start;
    }
    // A lower bound only: a loaded machine makes it longer, never shorter.
    EXPECT_GE(answered, std::chrono::milliseconds(kAnswers * 200)) << "each failed turn waits about a quarter of a second";
    const E2eResult run = s.Finish();
    EXPECT_EQ(0, run.nExitStatus);
    EXPECT_NE(std::string::npos, run.out.find("\nExiting...\n"));
    EXPECT_LE(CountOccurrences(run.out, "ERROR("), 40u) << "no stream of ERROR lines";
    ExpectNoSanitizerReport(run);
}

// Attributes 13 and 14 stand at 7 and 5 on a device that never moves; the first two reads of 'u' fail
// and leave their readings at 0. A failed read is no progress: the check says the hardware is not
// receiving (before: "Burst start is receiving data OK").
TEST(Robustness, AFailedReadInTheLivenessCheckIsNotProgress) {
    E2eOptions options;
    options.args = {"/TU", "/Zrguq"};
    // Calls 11 and 12 of ZemDrvGetAttributeValueUint32 are the first readings of 'u' (start-up makes 9,
    // 'g' one: the transmit underruns the all-ones rule counts from).
    options.scenario = "attr burst 13 7\nattr burst 14 5\nresult ZemDrvGetAttributeValueUint32 0x80000002 11-12\n";
    const E2eResult run = RunProgram(options);
    EXPECT_EQ(0, run.nExitStatus);
    EXPECT_NE(std::string::npos, run.out.find("Burst Receiver Hwy[0] Gamma Test Results (Condensed Form):\n"));
    EXPECT_NE(std::string::npos, run.out.find("\nError HW is not receiving data check burst stats\n")) << run.out;
    EXPECT_EQ(std::string::npos, run.out.find("Burst start is receiving data OK"));
    EXPECT_EQ(std::string::npos, run.out.find("ERROR(")) << "the reads' results are not reported";
    ExpectNoSanitizerReport(run);
}

// The board takes 1000 of the second buffer of a file send, or nothing of it (a full FIFO): the sender
// says so, and the next send begins with the first byte not taken, so the file comes back whole
// (before: 31768 bytes lost, or the whole buffer when the board took none of it).
TEST(Robustness, ASendTheBoardTakesInPartLosesNothing) {
    for (const char* pszTaken : {"1000", "0"}) {
        SCOPED_TRACE(pszTaken);
        const std::string sent = E2ePseudoRandomBytes(16 * 32768, 11);
        E2eSession s({"/TU", "/Q"}, std::string("tx 2 accept ") + pszTaken + "\n");
        ASSERT_TRUE(s.Wait(kReady));
        WriteFileText(s.Path("tx.bin"), sent);
        ASSERT_TRUE(s.KeysThenWait("Rrx.bin\r-1\r", "(-1=All) [-1]: -1\n"));
        ASSERT_TRUE(s.KeysThenWait("Stx.bin\ry", "Sending from all timeslots (256 bytes per frame)\n"));
        ASSERT_TRUE(s.KeysThenWait("e", "Enable g_hPhysDevs.hBurst\n"));
        ASSERT_TRUE(s.Wait("DemoBurstSender[0]: Transmission complete. Closing file\n"));
        // What was in flight comes back before the receiver stops.
        ASSERT_TRUE(s.KeysThenWait("v", "Setting verbose setting to ON for Burst Receiver[0] Thread\n"));
        ASSERT_TRUE(s.WaitMore("BurstReceiver[0][0] (len=", 8));
        ASSERT_TRUE(s.KeysThenWait("a", "DemoBurstReceiver[0]: Closing file\n"));
        const E2eResult run = s.Finish();
        EXPECT_EQ(0, run.nExitStatus);
        const std::string took = std::string("Burst Sender[0] board took ") + pszTaken + " of 32768 bytes\n";
        EXPECT_EQ(1u, CountOccurrences(run.out, took)) << run.out;
        EXPECT_EQ(1u, CountOccurrences(run.log, took));
        EXPECT_EQ(1u, CountOccurrences(run.out, "board took")) << "the rest went out whole";
        EXPECT_NE(std::string::npos, ReadFileText(run.dir + "/rx.bin").find(sent)) << "every byte of the file came back, in order";
        ExpectNoSanitizerReport(run);
        if (!HasFailure()) std::filesystem::remove_all(run.dir);
    }
}

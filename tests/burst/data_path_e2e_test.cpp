// The burst data path end to end: the program against the looped-back virtual board.
// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>
#include "support/e2e_session.h"

namespace {

using Session = E2eSession;

const std::string kReady = kE2ePressH;
const std::string kVerboseLi0 = "BurstReceiver[0][0] (len=32768) ID:";
constexpr int kProcessTimeoutMs = 240000;   // whole scripted runs, sanitizer builds included

// Starts a receiver that records to rx.bin (all timeslots, or the one given) on a disabled device.
void ArmRecording(Session& s, const std::string& ts) {
    ASSERT_TRUE(s.Wait(kReady));
    s.Keys("Rrx.bin\n" + ts + "\n");
    ASSERT_TRUE(s.Wait("to receive to file (-1=All) [-1]: "));
}

// The same with the Burst device enabled first.
void StartRecording(Session& s, const std::string& ts) {
    ASSERT_TRUE(s.Wait(kReady));
    s.Keys("e");
    ASSERT_TRUE(s.Wait("Enable g_hPhysDevs.hBurst\n"));
    ASSERT_NO_FATAL_FAILURE(ArmRecording(s, ts));
}

// Enables the Burst device once both sides are set up. Transmit events that come while the sender is
// idle go unanswered, and the virtual board keeps room for their answers for a while; starting the
// sender before the device keeps those out of the checked data.
void Enable(Session& s) {
    s.Keys("e");
    ASSERT_TRUE(s.Wait("Enable g_hPhysDevs.hBurst\n"));
}

TEST(BurstDataPathE2e, FileSentOverAllTimeslotsComesBackByteForByte) {
    Session s;
    const std::string tx = E2ePseudoRandomBytes(1 << 20, 7);
    WriteFileText(s.Path("tx.bin"), tx);
    ASSERT_NO_FATAL_FAILURE(ArmRecording(s, ""));
    s.Keys("vStx.bin\ny");
    ASSERT_TRUE(s.Wait("Sending from all timeslots (256 bytes per frame)\n"));
    ASSERT_NO_FATAL_FAILURE(Enable(s));
    ASSERT_TRUE(s.Wait("DemoBurstSender[0]: Transmission complete. Closing file\n"));
    ASSERT_TRUE(s.WaitMore(kVerboseLi0, 20));   // what is still in the board's FIFO comes back
    s.Keys("r");
    ASSERT_TRUE(s.Wait("DemoBurstReceiver[0]: Closing file\n"));
    const E2eResult run = s.Finish();
    EXPECT_EQ(0, run.nExitStatus);
    ExpectNoSanitizerReport(run);
    const std::string rx = ReadFileText(run.dir + "/rx.bin");
    EXPECT_EQ(0u, rx.size() % 256);
    const size_t nAt = rx.find(tx);
    ASSERT_NE(std::string::npos, nAt) << "the 1 MiB file is not in the " << rx.size() << "-byte recording";
    EXPECT_EQ(0u, nAt % 256) << "the file starts a frame";
}

TEST(BurstDataPathE2e, FileSentInOneTimeslotComesBackInThatTimeslotOfTheRecord) {
    Session s;
    const std::string tx = E2ePseudoRandomBytes(1000, 11);   // 7 chunks of 128 and 104 bytes: 24 bytes of padding
    WriteFileText(s.Path("tx.bin"), tx);
    ASSERT_NO_FATAL_FAILURE(ArmRecording(s, "17"));
    s.Keys("vStx.bin\nn1\n2\n");
    ASSERT_TRUE(s.Wait("Sending from Li1 TS2 (which is index 17 in the 256-byte frame)\n"));
    ASSERT_NO_FATAL_FAILURE(Enable(s));
    ASSERT_TRUE(s.Wait("DemoBurstSender[0]: Transmission complete. Closing file\n"));
    ASSERT_TRUE(s.WaitMore(kVerboseLi0, 20));
    s.Keys("a");
    ASSERT_TRUE(s.Wait("DemoBurstReceiver[0]: Closing file\n"));
    const E2eResult run = s.Finish();
    EXPECT_EQ(0, run.nExitStatus);
    ExpectNoSanitizerReport(run);
    EXPECT_EQ(0u, CountOccurrences(run.out, "byteCount"));
    const std::string rx = ReadFileText(run.dir + "/rx.bin");
    EXPECT_NE(std::string::npos, rx.find(tx + std::string(24, '\xFF'))) << rx.size() << " bytes recorded";
}

TEST(BurstDataPathE2e, GammaOverTheLoopReadsAllZeros) {
    Session s;
    ASSERT_TRUE(s.Wait(kReady));
    s.Keys("rg");
    ASSERT_TRUE(s.Wait("Burst Sender Hwy[0]. Sending a gamma pattern continuously\n"));
    ASSERT_TRUE(s.Wait("Burst Receiver Hwy[0] Gamma Test Mode is now enabled\n"));
    ASSERT_TRUE(s.Wait("Burst Receiver Hwy[0] Gamma Test Results are now reset to zero\n"));
    ASSERT_NO_FATAL_FAILURE(Enable(s));
    // The expected bytes that 'g' cleared meet the pattern once the device runs: clear those errors.
    s.Keys("v");
    ASSERT_TRUE(s.Wait(kVerboseLi0, 10));
    s.Keys("G");
    ASSERT_TRUE(s.Wait("Burst Receiver Hwy[0] Gamma Test Results are now reset to zero\n", 2));
    ASSERT_TRUE(s.WaitMore(kVerboseLi0, 30));
    s.Keys("v");
    // The liveness check of 'u' gives the device 10 ms to move; on a loaded machine one look may miss.
    const std::string zeroRows = kE2eGammaZeroRows + "\n";
    bool bLive = false;
    for (size_t nLook = 1; nLook <= 5 && !bLive; ++nLook) {
        s.Keys("u");
        ASSERT_TRUE(s.Wait("Burst event counter is OK\n", nLook));
        const std::string out = s.Out();
        const std::string report = out.substr(out.rfind("(Condensed Form):\n"));
        EXPECT_EQ(0u, report.find("(Condensed Form):\n" + zeroRows + "\n")) << report;
        bLive = report.find("\nBurst start is receiving data OK\nBurst event counter is OK\n") != std::string::npos;
    }
    EXPECT_TRUE(bLive) << "Burst start is receiving data OK";
    s.Keys("U");
    ASSERT_TRUE(s.Wait("Hwy[0] TS255:  "));
    ASSERT_TRUE(s.Wait("Hwy[0] TS255:  0\n"));
    const E2eResult run = s.Finish();
    EXPECT_EQ(0, run.nExitStatus);
    ExpectNoSanitizerReport(run);
    EXPECT_EQ(256u, CountOccurrences(run.out, ":  0\n"));
    EXPECT_EQ(0u, CountOccurrences(run.out, "nFrameRefId"));
}

TEST(BurstDataPathE2e, InjectedFlipAndLostFramesGiveTheirGammaCounts) {
    // The counters are cleared well before the 200th buffer with data (about 3 s after the device starts).
    // The board counts reads with data, and a read after a full buffer may bring a short one: every
    // verbose line, whatever its length, is one of them.
    const std::string kVerboseRead = "BurstReceiver[0][0] (len=";
    Session s({"/TU"}, "rx 200 flip 5 0x40\nrx 250 lose 300\n");
    ASSERT_TRUE(s.Wait(kReady));
    s.Keys("rvg");
    ASSERT_TRUE(s.Wait("Burst Receiver Hwy[0] Gamma Test Results are now reset to zero\n"));
    ASSERT_NO_FATAL_FAILURE(Enable(s));
    ASSERT_TRUE(s.Wait(kVerboseRead, 10));
    s.Keys("G");
    ASSERT_TRUE(s.Wait("Burst Receiver Hwy[0] Gamma Test Results are now reset to zero\n", 2));
    ASSERT_LT(CountOccurrences(s.Out(), kVerboseRead), 140u) << "the counters were cleared too late";
    ASSERT_TRUE(s.Wait(kVerboseRead, 150));
    s.Keys("U");
    ASSERT_TRUE(s.Wait("Hwy[0] TS255:  "));
    std::string out = s.Out();
    std::string report = out.substr(out.rfind("(Verbose Form):\n"));
    EXPECT_EQ(256u, CountOccurrences(report, ":  0\n")) << "no error before the injected faults";
    ASSERT_TRUE(s.Wait(kVerboseRead, 260));
    s.Keys("U");
    ASSERT_TRUE(s.Wait("Hwy[0] TS255:  ", 2));
    s.Keys("v");
    const E2eResult run = s.Finish();
    EXPECT_EQ(0, run.nExitStatus);
    ExpectNoSanitizerReport(run);
    report = run.out.substr(run.out.rfind("(Verbose Form):\n"));
    // 2 for the flip; the loss the frame reference names costs none.
    EXPECT_EQ(1u, CountOccurrences(report, "Hwy[0] TS005:  2\n")) << report;
    EXPECT_EQ(255u, CountOccurrences(report, ":  0\n")) << report;
    EXPECT_EQ(0u, CountOccurrences(run.out, "nFrameRefId")) << "lost frames still count in the frame reference";
    EXPECT_EQ(1u, CountOccurrences(run.out, "DemoBurstReceiver[0] 300 frames lost before frame ID ")) << run.out;
    EXPECT_EQ(1u, CountOccurrences(run.out, "frames lost"));
}

// A loss the board reports in the frame reference is named once, with its size.
TEST(BurstDataPathE2e, LostFramesAreNamedWithTheirCount) {
    E2eOptions options;
    options.args = {"/TU", "/Zerv\\w1500;q"};
    options.scenario = "rx 3 lose 1000\n";
    options.nTimeoutMs = kProcessTimeoutMs;
    const E2eResult run = RunProgram(options);
    EXPECT_EQ(0, run.nExitStatus);
    ExpectNoSanitizerReport(run);
    EXPECT_EQ(1u, CountOccurrences(run.out, "frames lost")) << run.out;
    EXPECT_EQ(1u, CountOccurrences(run.out, "DemoBurstReceiver[0] 1000 frames lost before frame ID ")) << run.out;
    EXPECT_EQ(1u, CountOccurrences(run.log, "DemoBurstReceiver[0] 1000 frames lost before frame ID "));
}

TEST(BurstDataPathE2e, LengthAndFrameReferenceAnomaliesArePrinted) {
    Session s({"/TU"}, "rx 5 length 1000\nrx 8 length 200\nrx 12 frameref 0\nrx 16 frameref 5\n");
    ASSERT_TRUE(s.Wait(kReady));
    s.Keys("erv");
    ASSERT_TRUE(s.Wait(kVerboseLi0, 20));
    s.Keys("v");
    const E2eResult run = s.Finish();
    EXPECT_EQ(0, run.nExitStatus);
    ExpectNoSanitizerReport(run);
    EXPECT_NE(std::string::npos, run.out.find("DemoBurstReceiver[0] Buffer contains a partial frame\n"
                                              "DemoBurstReceiver[0] Buf size 1000, Frame size 256\n"));
    EXPECT_NE(std::string::npos, run.out.find("BurstReceiver[0][0] (len=00768) ID:"));
    EXPECT_NE(std::string::npos, run.out.find("DemoBurstReceiver[0] Buffer contains a partial frame\n"
                                              "DemoBurstReceiver[0] Buf size 200, Frame size 256\n"
                                              "DemoBurstReceiver[0] Buffer contains no data, empty\n"));
    EXPECT_NE(std::string::npos, run.out.find("DemoBurstReceiver[0] nFrameRefId did not increment previous value\n"));
    EXPECT_NE(std::string::npos, run.out.find("  This frame ID 0\nLower bits of nFrameRefId 0x0, mask 4294967295\n"
                                              "Upper bits of nFrameRefId 0x0\nDemoBurstReceiver[0] ID is zero\n"));
    EXPECT_NE(std::string::npos, run.out.find("  This frame ID 5\nLower bits of nFrameRefId 0x5, mask 4294967295\n"
                                              "Upper bits of nFrameRefId 0x0\n"));
    EXPECT_EQ(2u, CountOccurrences(run.out, "did not increment previous value"));
    EXPECT_EQ(1u, CountOccurrences(run.out, "ID is zero"));
    EXPECT_EQ(0u, CountOccurrences(run.out, "Frame Reference ID is equal"));
}

// Answers the exit question that a data thread asks. The question shows before its thread waits for a
// key, and a key that comes in between goes to the command reader, which then waits again as the newest
// reader and so takes every later key too. The program gives no sign that the question waits, so the
// answer comes a moment after the question shows, as an operator's would.
::testing::AssertionResult AnswerNo(Session& s, const std::string& effect, size_t nMore = 1) {
    const size_t nBefore = CountOccurrences(s.Out(), effect);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    s.Keys("n");
    return s.Wait(effect, nBefore + nMore);
}

// A failed read leaves nothing to use: after the question the step goes on as with an empty buffer and
// the receiver keeps running. A failed send leaves the sender running as well.
TEST(BurstDataPathE2e, FailedReadOrSendAsksAndTheDataPathGoesOn) {
    // Li 0 of the counting pattern, whatever frame a buffer starts with after the pause.
    const std::string countingLi0 = " 08 09 00 01 ";
    Session s({"/TU"}, "result ZemBurstReadDataEx 0x80000007 3\nresult ZemBurstSendData 0x80000007 4\n");
    ASSERT_TRUE(s.Wait(kReady));
    s.Keys("rve");
    ASSERT_TRUE(s.Wait("Do you want to exit (Y/N) "));
    ASSERT_TRUE(AnswerNo(s, "DemoBurstReceiver[0] Buffer contains no data, empty\n"));
    ASSERT_TRUE(s.Wait(kVerboseLi0, 3));
    s.Keys("s");
    ASSERT_TRUE(s.Wait("Do you want to exit (Y/N) ", 2));
    // More buffers than the board holds: the sender goes on after the answer.
    ASSERT_TRUE(AnswerNo(s, countingLi0, 12));
    s.Keys("v");
    const E2eResult run = s.Finish();
    EXPECT_EQ(0, run.nExitStatus);
    ExpectNoSanitizerReport(run);
    EXPECT_EQ(2u, CountOccurrences(run.out, "ERROR(0X80000007 [0.0]) "));
}

TEST(BurstDataPathE2e, ZeroBufferTakenShortAsksTheExitQuestion) {
    struct { std::string answer; int nStatus; } cases[] = {{"n", 0}, {"y", 1}};
    for (auto& c : cases) {
        Session s({"/TU"}, "tx 1 accept 1000\n");
        ASSERT_TRUE(s.Wait(kReady));
        s.Keys("}");
        ASSERT_TRUE(s.Wait("ZemBurstSendData success\nError: Did not send full buffer. ui32=1000\nDo you want to exit (Y/N) "));
        s.Keys(c.answer);
        if (c.nStatus == 0) {
            s.Keys("}");
            ASSERT_TRUE(s.Wait("ZemBurstSendData success\n", 2));
        }
        const E2eResult run = s.Finish();
        EXPECT_EQ(c.nStatus, run.nExitStatus) << c.answer;
        EXPECT_EQ(1u, CountOccurrences(run.out, "Do you want to exit")) << c.answer;
        ExpectNoSanitizerReport(run);
    }
}

TEST(BurstDataPathE2e, EventsCountedWhileTheReceiverIsStoppedAreReportedOnce) {
    Session s;
    ASSERT_TRUE(s.Wait(kReady));
    s.Keys("e~300\n");   // the console sleeps while receive events are counted for a stopped receiver
    ASSERT_TRUE(s.Wait("Sleeping 300 milliseconds\n"));
    s.Keys("rv");
    ASSERT_TRUE(s.Wait("Burst receiver event count not equal\n    Highway 0 event count "));
    ASSERT_TRUE(s.WaitMore(kVerboseLi0, 30));
    s.Keys("v");
    const E2eResult run = s.Finish();
    ExpectNoSanitizerReport(run);
    EXPECT_EQ(1u, CountOccurrences(run.out, "Burst receiver event count not equal\n"));
    const size_t nAt = run.out.find("    Highway 0 event count ");
    EXPECT_GE(std::stoi(run.out.substr(nAt + 26)), 2);
}

TEST(BurstDataPathE2e, FixedValueGoesOutAsTypedUnsigned) {
    Session s;
    ASSERT_TRUE(s.Wait(kReady));
    s.Keys("3erv");
    const std::string verboseLi3 = "BurstReceiver[0][3] (len=32768) ID:";
    ASSERT_TRUE(s.Wait(verboseLi3));
    // Li 3 carries the value's top byte: 0x80000000 read signed would be 0x7FFFFFFF and show 7F.
    s.Keys("P0x80000000\n");
    ASSERT_TRUE(s.Wait("BurstSender[0]. Continously send static values\n"));
    ASSERT_TRUE(s.Wait(" 80 80 80 80 80 80 80 80 80 80 80 80 80 80 \n"));
    s.Keys("0");
    ASSERT_TRUE(s.Wait(" 00 00 00 00 00 00 00 00 00 00 00 00 00 00 \n"));
    s.Keys("a3rP0xFFFFFFFF\n");
    ASSERT_TRUE(s.Wait("BurstSender[0]. Continously send static values\n", 2));
    const size_t nFrom = s.Out().size();
    ASSERT_TRUE(s.WaitMore(verboseLi3, 60));   // the first few may still carry the earlier value
    s.Keys("v");
    const E2eResult run = s.Finish();
    ExpectNoSanitizerReport(run);
    const std::string after = run.out.substr(nFrom);
    EXPECT_GE(CountOccurrences(after, " FF FF FF FF FF FF FF FF FF FF FF FF FF FF \n"), 40u);
    EXPECT_EQ(0u, CountOccurrences(after, " 7F ")) << "0xFFFFFFFF must not go out as FF FF FF 7F";
}

TEST(BurstDataPathE2e, ReceiveEventWithoutAReceiverRecordIsReportedAndIgnored) {
    Session s({"/TU"}, "event 100 43 0 0 2 5 0\nevent 150 43 0 0 2 -1 0\n");
    ASSERT_TRUE(s.Wait(kReady));
    ASSERT_TRUE(s.Wait("DemoBurstReceiver: Invalid nSourceId(5)...\n"));
    ASSERT_TRUE(s.Wait("DemoBurstReceiver: Invalid nSourceId(-1)...\n"));
    const E2eResult run = s.Finish();
    EXPECT_EQ(0, run.nExitStatus);
    ExpectNoSanitizerReport(run);
    EXPECT_EQ(0u, CountOccurrences(run.out, "event count"));
}

// Files are handed between the console thread and the data threads under each record's lock: 'a' and 'r'
// close them while the event thread reads the send file and the receive thread writes the receive file.
TEST(BurstDataPathE2e, FilesClosedByCommandsWhileTheThreadsUseThem) {
    Session s;
    WriteFileText(s.Path("tx.bin"), E2ePseudoRandomBytes(1 << 16, 3));
    ASSERT_TRUE(s.Wait(kReady));
    s.Keys("eL");
    ASSERT_TRUE(s.Wait("Setting loop file sends ON for Burst Sender[0] Thread\n"));
    for (size_t n = 1; n <= 12; ++n) {
        s.Keys("Rrx.bin\n-1\nStx.bin\ny");
        ASSERT_TRUE(s.Wait("Sending from all timeslots (256 bytes per frame)\n", n));
        std::this_thread::sleep_for(std::chrono::milliseconds(20 * static_cast<int>(n % 4)));
        s.Keys(n % 2 ? "a" : "r");
        ASSERT_TRUE(s.Wait("DemoBurstReceiver[0]: Closing file\n", n));
        if (n % 2 == 0) s.Keys("a");
        ASSERT_TRUE(s.Wait("mBurstSender[0]: Closing file\n", n));
    }
    const E2eResult run = s.Finish();
    EXPECT_EQ(0, run.nExitStatus);
    ExpectNoSanitizerReport(run);
}

// A failed driver call under /Q ends the process from a data thread while it holds its record and the
// other thread is recording or sending: the exit handler closes both files without a thread using them.
TEST(BurstDataPathE2e, ExitFromADataThreadWhileBothDirectionsRun) {
    for (const char* pszScenario : {"result ZemBurstSendData -5 120\n", "result ZemBurstReadDataEx -5 120\n"}) {
        Session s({"/TU", "/Q"}, pszScenario);
        WriteFileText(s.Path("tx.bin"), E2ePseudoRandomBytes(1 << 16, 5));
        ASSERT_NO_FATAL_FAILURE(StartRecording(s, ""));
        s.Keys("LStx.bin\ny");
        ASSERT_TRUE(s.Wait("Disable g_hPhysDevs.hBurst\n")) << pszScenario;
        const E2eResult run = s.Finish();
        EXPECT_EQ(1, run.nExitStatus) << pszScenario;
        ExpectNoSanitizerReport(run);
        EXPECT_EQ(1u, CountOccurrences(run.out, "ERROR(")) << pszScenario;
        const std::string rx = ReadFileText(run.dir + "/rx.bin");
        EXPECT_GT(rx.size(), 0u) << pszScenario;
        EXPECT_EQ(0u, rx.size() % 256) << pszScenario;
    }
}

// Both directions, a recording and the gamma checker running together for several seconds; under
// ThreadSanitizer this is the data path's race check.
TEST(BurstDataPathE2e, BothDirectionsRecordingAndGammaRunTogether) {
    Session s;
    ASSERT_NO_FATAL_FAILURE(StartRecording(s, ""));
    s.Keys("g");
    ASSERT_TRUE(s.Wait("Burst Receiver Hwy[0] Gamma Test Results are now reset to zero\n"));
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    size_t nCondensed = 0;
    size_t nVerbose = 0;
    while (std::chrono::steady_clock::now() < end) {
        s.Keys("u");
        ASSERT_TRUE(s.Wait("Burst event counter is ", ++nCondensed));
        if (nCondensed % 3 == 0) {
            s.Keys("vUv");
            ASSERT_TRUE(s.Wait("Hwy[0] TS255:  ", ++nVerbose));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));   // pacing, not waiting for anything
    }
    s.Keys("G");
    ASSERT_TRUE(s.Wait("Burst Receiver Hwy[0] Gamma Test Results are now reset to zero\n", 2));
    s.Keys("a");
    ASSERT_TRUE(s.Wait("DemoBurstReceiver[0]: Closing file\n"));
    const E2eResult run = s.Finish();
    EXPECT_EQ(0, run.nExitStatus);
    ExpectNoSanitizerReport(run);
    // Only the first report may come before a buffer did: it follows the reset by 10 ms, and a buffer
    // comes every 16 ms.
    EXPECT_LE(CountOccurrences(run.out, "Error Burst event counter is 0, no data\n"), 1u) << run.out;
    EXPECT_EQ(nCondensed - 1, CountOccurrences(run.out.substr(run.out.find("Burst event counter is ") + 1),
                                               "Burst event counter is OK\n")) << run.out;
    const std::string rx = ReadFileText(run.dir + "/rx.bin");
    EXPECT_GT(rx.size(), 50u * 32768u) << "seconds of frames";
}

}  // namespace

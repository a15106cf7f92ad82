// Gamma test: the checker against the per-byte rule, and the commands that switch, clear and report it.
// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <cstring>
#include <random>
#include <utility>
#include <string>
#include <thread>
#include <vector>
#include "pattern/g821_reference.h"
#include "pattern/gamma/gamma.h"
#include "burst/sender.h"
#include "burst/burst_fixture.h"
#include "pattern/gamma/gamma_commands.h"
#include "pattern/pattern_tests.h"

namespace {

using GammaTest = BurstRecordsTest;

// The rule one byte at a time, as the operator's manual states it.
void ReferenceGammaCheck(int32_t* pErrors, uint8_t* pExpected, const uint8_t* pBuffer, int32_t cbLength) {
    for (int32_t nOffset = 0; nOffset < cbLength; nOffset += kFrameBytes) {
        for (int32_t i = 0; i < kFrameBytes; ++i) {
            const uint8_t b = pBuffer[nOffset + i];
            if (b != pExpected[i]) {
                pExpected[i] = b;
                ++pErrors[i];
            }
            pExpected[i] = static_cast<uint8_t>(pExpected[i] + 1);
        }
    }
}

// A receiver in step with a gamma sender whose pattern started at i: the next frame it expects is i + 1.
struct GammaLoop {
    uint8_t pattern[kFrameBytes];
    std::vector<uint8_t> buf = std::vector<uint8_t>(kBufferBytes);
    GammaLoop() {
        for (int i = 0; i < kFrameBytes; ++i) {
            pattern[i] = static_cast<uint8_t>(i);
            g_BurstReceiver[0].gammaExpected[i] = static_cast<uint8_t>(i + 1);
        }
    }
    void Next() { DemoFillGammaPattern(buf.data(), pattern); }
    void Check() { DemoGammaCheck(&g_BurstReceiver[0], buf.data(), kBufferBytes); }
};

// The transmit underrun counter the checker reads, for the tests: idle frames pass as idle fill only as
// far as the underruns counted since the base explain them (8 frames each).
uint32_t s_nUnderruns = 0;
bool ReadTestUnderruns(uint32_t* pnValue) {
    *pnValue = s_nUnderruns;
    return true;
}
struct UnderrunsFake {
    UnderrunsFake() {
        s_nUnderruns = 0;
        DemoGammaSetUnderrunReader(ReadTestUnderruns);
    }
    ~UnderrunsFake() { DemoGammaSetUnderrunReader(nullptr); }
};

std::vector<int32_t> Errors() {
    return std::vector<int32_t>(g_BurstReceiver[0].gammaErrors, g_BurstReceiver[0].gammaErrors + kFrameBytes);
}

TEST_F(GammaTest, InStepPatternCountsNothing) {
    GammaLoop loop;
    for (int n = 0; n < 5; ++n) {
        loop.Next();
        loop.Check();
    }
    EXPECT_EQ(std::vector<int32_t>(kFrameBytes, 0), Errors());
}

// Each byte of a pattern frame tells the position it was sent from: a crossed pair names each other, a
// shifted frame names nothing (its count tells, at the sender's first frame), bytes of all ones tell
// nothing, and a frame that is no pattern frame is refused.
TEST(GammaWiring, EachByteNamesThePositionItCameFrom) {
    uint8_t frame[kFrameBytes];
    for (int32_t i = 0; i < kFrameBytes; ++i) frame[i] = static_cast<uint8_t>(i + 40);
    std::swap(frame[2], frame[3]);
    std::swap(frame[32], frame[72]);
    frame[100] = 0xFF;
    int16_t from[kFrameBytes];
    uint8_t nCount = 0;
    ASSERT_TRUE(DemoGammaFrameSources(frame, from, &nCount));
    EXPECT_EQ(40, nCount);
    for (int32_t i = 0; i < kFrameBytes; ++i) {
        const int32_t nWant = i == 2 ? 3 : i == 3 ? 2 : i == 32 ? 72 : i == 72 ? 32 : kWiringOwn;
        EXPECT_EQ(nWant, from[i]) << i;
    }
    uint8_t rotated[kFrameBytes];
    for (int32_t i = 0; i < kFrameBytes; ++i) rotated[(i + 1) % kFrameBytes] = static_cast<uint8_t>(i + 1);
    ASSERT_TRUE(DemoGammaFrameSources(rotated, from, &nCount));
    EXPECT_EQ(0, nCount) << "the first frame's count 1, shifted by 1";
    EXPECT_EQ(std::vector<int16_t>(kFrameBytes, kWiringOwn), std::vector<int16_t>(from, from + kFrameBytes));
    uint8_t fixed[kFrameBytes];
    std::memset(fixed, 0x5A, sizeof(fixed));
    EXPECT_FALSE(DemoGammaFrameSources(fixed, from, &nCount));
}

// The checker keeps the wiring it sees in two samples in a row (one buffer each), not a one-off.
TEST_F(GammaTest, WiringIsTakenFromTwoBuffersInARow) {
    GammaLoop loop;
    DemoGammaTestReset();
    int16_t from[kFrameBytes];
    int32_t nShift = -1;
    const auto checkSwapped = [&](bool bSwap) {
        loop.Next();
        if (bSwap) {
            for (size_t f = 0; f < kBufferFrames; ++f) std::swap(loop.buf[f * kFrameBytes + 5], loop.buf[f * kFrameBytes + 13]);
        }
        loop.Check();
        DemoGammaWiring(from, &nShift);
    };
    checkSwapped(true);
    EXPECT_EQ(kWiringOwn, from[5]) << "one sample";
    checkSwapped(true);
    EXPECT_EQ(13, from[5]);
    EXPECT_EQ(5, from[13]);
    EXPECT_EQ(kWiringOwn, from[6]);
    EXPECT_EQ(0, nShift);
    checkSwapped(false);
    EXPECT_EQ(kWiringOwn, from[5]) << "the wiring came right";
    // The counts see only the crossing's start and end, at its two positions.
    std::vector<int32_t> want(kFrameBytes, 0);
    want[5] = want[13] = 2;
    EXPECT_EQ(want, Errors());
}

TEST_F(GammaTest, OneCorruptedByteCostsTwoErrorsAtItsPositionOnly) {
    struct { int nFrame; int nPos; } cases[] = {{10, 5}, {0, 0}, {127, 255}, {126, 5}};
    for (auto& c : cases) {
        ResetBurstRecords();
        GammaLoop loop;
        loop.Next();
        loop.buf[static_cast<size_t>(c.nFrame * kFrameBytes + c.nPos)] ^= 0x40;
        loop.Check();
        loop.Next();
        loop.Check();
        std::vector<int32_t> want(kFrameBytes, 0);
        want[static_cast<size_t>(c.nPos)] = 2;
        EXPECT_EQ(want, Errors()) << "frame " << c.nFrame << " position " << c.nPos;
    }
}

// Frames the frame reference counted as lost move the expectation on by as many: no error. Frames that
// go missing with nothing to say so cost one error per position, and the checker follows.
TEST_F(GammaTest, LostFramesNamedByTheFrameReferenceCostNoError) {
    for (const bool bNamed : {true, false}) {
        ResetBurstRecords();
        GammaLoop loop;
        loop.Next();
        loop.Check();
        uint8_t lost[kBufferBytes];
        for (int n = 0; n < 3; ++n) DemoFillGammaPattern(lost, loop.pattern);   // three buffers never arrive
        if (bNamed) g_BurstReceiver[0].nFramesLost.fetch_add(3 * kBufferFrames);
        loop.Next();
        loop.Check();
        EXPECT_EQ(std::vector<int32_t>(kFrameBytes, bNamed ? 0 : 1), Errors()) << bNamed;
        loop.Next();
        loop.Check();
        EXPECT_EQ(std::vector<int32_t>(kFrameBytes, bNamed ? 0 : 1), Errors()) << bNamed;
    }
}

// Idle fill (every byte 0xFF) in place of frames the sender was late with: counted apart, no gamma
// error, and the pattern that resumes where it stopped matches.
TEST_F(GammaTest, IdleFillIsCountedApartAndThePatternResumes) {
    UnderrunsFake underruns;
    GammaLoop loop;
    loop.Next();
    loop.Check();
    uint8_t idle[kBufferBytes];
    std::memset(idle, 0xFF, sizeof(idle));
    s_nUnderruns = 1;   // one transfer of idle frames: 8
    DemoGammaCheck(&g_BurstReceiver[0], idle, 5 * kFrameBytes);
    loop.Next();
    loop.Check();
    EXPECT_EQ(std::vector<int32_t>(kFrameBytes, 0), Errors());
    EXPECT_EQ(5u, g_GammaTest.nIdleFrames.load());
    uint64_t ais[kLiCount];
    DemoGammaAisFrames(ais);
    EXPECT_EQ(std::vector<uint64_t>(kLiCount, 0), std::vector<uint64_t>(ais, ais + kLiCount));
}

// All ones beyond what the underruns explain is the line's alarm signal: each such frame is checked by
// the rule (every position mismatches, then once more where the pattern comes back), counted per Li
// as AIS and makes its second severely errored; idle frames the underruns explain (8 each) are not.
TEST_F(GammaTest, AllOnesBeyondTheUnderrunsIsAisCheckedByTheRule) {
    UnderrunsFake underruns;
    GammaLoop loop;
    loop.Next();
    loop.Check();
    std::vector<uint8_t> ones(kBufferBytes, 0xFF);
    // Where the pattern waits at 0xFF the first AIS frame matches; where it waits at 0 its return does.
    std::vector<int32_t> want(kFrameBytes, 4);
    for (int32_t p = 0; p < kFrameBytes; ++p) {
        const uint8_t nWaiting = g_BurstReceiver[0].gammaExpected[p];
        if (nWaiting == 0xFF || nWaiting == 0) want[static_cast<size_t>(p)] = 3;
    }
    s_nUnderruns = 1;
    DemoGammaCheck(&g_BurstReceiver[0], ones.data(), 11 * kFrameBytes);   // 8 idle, 3 AIS
    EXPECT_EQ(8u, g_GammaTest.nIdleFrames.load());
    uint64_t ais[kLiCount];
    DemoGammaAisFrames(ais);
    EXPECT_EQ(std::vector<uint64_t>(kLiCount, 3), std::vector<uint64_t>(ais, ais + kLiCount));
    loop.Next();
    loop.Check();
    // The first AIS frame mismatches the waiting pattern, the next two follow 0xFF (+1 = 0), and the
    // pattern's return mismatches once more.
    EXPECT_EQ(want, Errors());
    // One Li only: its 32 positions.
    loop.Next();
    for (size_t n = 2; n < kBufferBytes; n += kLiCount) loop.buf[n] = 0xFF;
    loop.Check();
    DemoGammaAisFrames(ais);
    EXPECT_EQ(3u + kBufferFrames, ais[2]);
    EXPECT_EQ(3u, ais[1]);
    EXPECT_EQ(1u, DemoGammaLiSeconds(2).nSes);
    EXPECT_EQ(1u, DemoGammaLiSeconds(1).nSes) << "the second under way had the all-ones frames";
}

TEST_F(GammaTest, FollowsWhateverSequenceArrives) {
    // Expected bytes of 0 meet a pattern that is elsewhere: one error per position, then none.
    GammaLoop loop;
    std::memset(g_BurstReceiver[0].gammaExpected, 0, kFrameBytes);
    for (int n = 0; n < 3; ++n) {
        loop.Next();
        loop.Check();
    }
    std::vector<int32_t> want(kFrameBytes, 1);
    want[255] = 0;   // the first frame carries 00 at position 255, which is what was expected there
    EXPECT_EQ(want, Errors());
}

TEST_F(GammaTest, FastCheckerEqualsThePerByteRuleOnRandomData) {
    std::mt19937 rng(20240611u);
    int32_t refErrors[kFrameBytes] = {};
    uint8_t refExpected[kFrameBytes] = {};
    BurstReceiverState& record = g_BurstReceiver[0];
    for (int i = 0; i < kFrameBytes; ++i) refExpected[i] = record.gammaExpected[i] = static_cast<uint8_t>(rng());
    std::vector<uint8_t> buf(kBufferBytes);
    uint8_t pattern[kFrameBytes];
    uint8_t skipped[kBufferBytes];
    for (int nRound = 0; nRound < 500; ++nRound) {
        // A sender in step with what the checker expects next ...
        for (int i = 0; i < kFrameBytes; ++i) pattern[i] = static_cast<uint8_t>(record.gammaExpected[i] - 1);
        const int nKind = nRound % 5;
        if (nKind == 3) {
            for (auto n = static_cast<uint32_t>(1 + rng() % 3); n > 0; --n) DemoFillGammaPattern(skipped, pattern);   // ... losing frames
        }
        DemoFillGammaPattern(buf.data(), pattern);
        if (nKind == 0) {
            for (auto& b : buf) b = static_cast<uint8_t>(rng());                                     // noise
        }
        const int nFlips = nKind == 2 ? static_cast<int>(rng() % 8) : nKind == 4 ? static_cast<int>(rng() % 3000) : 0;
        for (int n = 0; n < nFlips; ++n) buf[rng() % kBufferBytes] ^= static_cast<uint8_t>(1u << (rng() % 8));
        const int32_t cbLength = kFrameBytes * static_cast<int32_t>(1 + rng() % kBufferFrames);
        ReferenceGammaCheck(refErrors, refExpected, buf.data(), cbLength);
        DemoGammaCheck(&record, buf.data(), cbLength);
        ASSERT_EQ(0, std::memcmp(refExpected, record.gammaExpected, kFrameBytes)) << "round " << nRound;
        ASSERT_EQ(0, std::memcmp(refErrors, record.gammaErrors, sizeof(refErrors))) << "round " << nRound;
    }
    int32_t nTotal = 0;
    for (int32_t n : refErrors) nTotal += n;
    EXPECT_GT(nTotal, 1000);   // the data did exercise the mismatch path
}

TEST_F(GammaTest, ReportsRefuseWhileTheReceiverIsStoppedOrTheTestIsOff) {
    EXPECT_EQ("Burst Receiver Threads are not running. Start them with 'g', may need to abort previous busrt activity\n",
              Capture([] { DemoCmdGammaCondensed('u'); }));
    EXPECT_EQ("Burst Receiver Threads are not running. Start them with 'r' or 'R'\n",
              Capture([] { DemoCmdGammaVerbose('U'); }));
    g_BurstReceiver[0].bRunning.store(1);
    EXPECT_EQ("Gamma Test Mode is not enabled\n", Capture([] { DemoCmdGammaCondensed('u'); }));
    EXPECT_EQ("Gamma Test Mode is not enabled\n", Capture([] { DemoCmdGammaVerbose('U'); }));
}

TEST_F(GammaTest, CondensedAndVerboseReports) {
    BurstReceiverState& record = g_BurstReceiver[0];
    record.bRunning.store(1);
    record.bGammaMode.store(1);
    record.gammaErrors[1] = 5;
    record.gammaErrors[2] = 10;
    record.gammaErrors[35] = 9;
    record.gammaErrors[255] = 123456;
    record.nBuffersReceived = 3;
    const std::string out = Capture([] { DemoCmdGammaCondensed('u'); });
    const std::string rows =
        "Burst Receiver Hwy[0] Gamma Test Results (Condensed Form):\n"
        "TS[000]   05*0 0000  0000 0000  0000 0000  0000 0000\n"
        "TS[032]   0009 0000  0000 0000  0000 0000  0000 0000\n"
        "TS[064]   0000 0000  0000 0000  0000 0000  0000 0000\n"
        "TS[096]   0000 0000  0000 0000  0000 0000  0000 0000\n"
        "TS[128]   0000 0000  0000 0000  0000 0000  0000 0000\n"
        "TS[160]   0000 0000  0000 0000  0000 0000  0000 0000\n"
        "TS[192]   0000 0000  0000 0000  0000 0000  0000 0000\n"
        "TS[224]   0000 0000  0000 0000  0000 0000  0000 000*\n"
        "\n\n";
    ASSERT_EQ(rows, out.substr(0, rows.size()));
    // Unit tests run without an enabled board, so the hardware line depends on what else ran in this process.
    const std::string tail = out.substr(rows.size());
    EXPECT_TRUE(tail == "Burst start is receiving data OK\nBurst event counter is OK\n" ||
                tail == "Error HW is not receiving data check burst stats\nBurst event counter is OK\n")
        << tail;
    record.nBuffersReceived = 0;
    const std::string noData = Capture([] { DemoCmdGammaCondensed('u'); });
    EXPECT_EQ("\nError Burst event counter is 0, no data\n",
              noData.substr(noData.size() - std::string("\nError Burst event counter is 0, no data\n").size()));

    const std::string verbose = Capture([] { DemoCmdGammaVerbose('U'); });
    std::string want = "Burst Receiver Hwy[0] Gamma Test Results (Verbose Form):\n";
    for (int p = 0; p < kFrameBytes; ++p) {
        want += "Hwy[0] TS" + std::string(p < 10 ? "00" : p < 100 ? "0" : "") + std::to_string(p) + ":  " +
                std::to_string(record.gammaErrors[p]) + "\n";
    }
    EXPECT_EQ(want, verbose);
}

TEST_F(GammaTest, ClearKeepsTheExpectedBytesAndTheMode) {
    BurstReceiverState& record = g_BurstReceiver[0];
    record.bGammaMode.store(1);
    record.gammaErrors[7] = 3;
    record.gammaExpected[7] = 0x44;
    record.nBuffersReceived = 9;
    EXPECT_EQ("Burst Receiver Hwy[0] Gamma Test Results are now reset to zero\n",
              Capture([] { DemoCmdGammaClear('G'); }));
    EXPECT_EQ(std::vector<int32_t>(kFrameBytes, 0), Errors());
    EXPECT_EQ(0u, record.nBuffersReceived);
    EXPECT_EQ(0x44, record.gammaExpected[7]);
    EXPECT_EQ(1, record.bGammaMode.load());
}

TEST_F(GammaTest, SwitchOnNeedsARunningReceiverAndAlwaysStartsAnIdleSender) {
    BurstReceiverState& record = g_BurstReceiver[0];
    record.gammaErrors[3] = 4;
    record.nBuffersReceived = 5;
    EXPECT_EQ("Burst Sender Hwy[0]. Sending a gamma pattern continuously\n"
              "Burst Receiver Hwy[0] The Burst Receiver is not yet running. Start with 'r' or 'R'.\n"
              "Burst Receiver Hwy[0] Gamma Test Results are now reset to zero\n",
              Capture([] { DemoCmdGamma('g'); }));
    EXPECT_EQ(1, g_BurstSender[0].bRunning.load());
    EXPECT_EQ(0, record.bGammaMode.load());
    EXPECT_EQ(0, record.gammaErrors[3]);
    EXPECT_EQ(0u, record.nBuffersReceived);

    record.bRunning.store(1);
    record.gammaExpected[9] = 0x99;
    EXPECT_EQ("Burst Sender Hwy[0] already running.\nIf GAMMA data pattern is not being sent test will fail\n"
              "Burst Receiver Hwy[0] Gamma Test Mode is now enabled\n"
              "Burst Receiver Hwy[0] Gamma Test Results are now reset to zero\n",
              Capture([] { DemoCmdGamma('g'); }));
    EXPECT_EQ(1, record.bGammaMode.load());
    EXPECT_EQ(0, record.gammaExpected[9]);
    record.gammaExpected[9] = 0x99;
    EXPECT_EQ("Burst Sender Hwy[0] already running.\nIf GAMMA data pattern is not being sent test will fail\n"
              "Burst Receiver Hwy[0] Gamma Test Mode is now disabled\n"
              "Burst Receiver Hwy[0] Gamma Test Results are now reset to zero\n",
              Capture([] { DemoCmdGamma('g'); }));
    EXPECT_EQ(0, record.bGammaMode.load());
    EXPECT_EQ(0x99, record.gammaExpected[9]);
}

// The unattended run clears the start-up errors only once the pattern came back, not at the first buffers:
// a busy host late with the pattern leaves the board sending idle fill first, and the first pattern frame
// after it mismatches the expectation the switch started from. (No test of this binary starts the
// unattended run's test, so nothing was checked before its start.)
TEST_F(GammaTest, StartUpEndsWithThePatternNotWithBuffersOfIdleFill) {
    UnderrunsFake underruns;
    BurstReceiverState& record = g_BurstReceiver[0];
    record.bGammaMode.store(1);
    std::vector<uint8_t> idle(kBufferBytes, 0xFF);
    s_nUnderruns = kBufferFrames / 8;   // the sender was late with its first buffer
    DemoGammaCheck(&record, idle.data(), kBufferBytes);
    record.nBuffersReceived = 1;
    EXPECT_EQ(1, kGammaPatternTest.pfnDataSeen());
    EXPECT_EQ(0, kGammaPatternTest.pfnStartedUp());
    GammaLoop loop;
    loop.Next();
    loop.Check();
    EXPECT_EQ(1, kGammaPatternTest.pfnStartedUp());
}

}  // namespace

namespace {

// The gamma test's seconds per Li against the second G.821 counter: one corrupted byte on Li 1 in second
// 3 (two gamma errors: the byte and the next, which follows the corrupted one); every byte of Li 2 wrong
// in seconds 4 to 14 (severely errored: far above 1e-3 of its bits), and the first frame after them wrong
// too; frames lost in second 20 make that second severely errored on every Li.
TEST_F(GammaTest, SecondsPerLiAreCountedAsG821CountsThem) {
    GammaLoop loop;
    constexpr uint64_t kSeconds = 28;   // a whole number of buffers
    for (uint64_t nFrame = 0; nFrame < kSeconds * 8000; nFrame += kBufferFrames) {
        loop.Next();
        for (uint64_t f = nFrame; f < nFrame + kBufferFrames; ++f) {
            const uint64_t nSecond = f / 8000;
            uint8_t* pFrame = loop.buf.data() + (f - nFrame) * kFrameBytes;
            if (f == 3 * 8000 + 77) pFrame[1 + 8 * 5] ^= 0x10;
            if (nSecond >= 4 && nSecond <= 14) {
                for (int32_t nTs = 0; nTs < kTimeslots; ++nTs) pFrame[2 + 8 * nTs] = 0;
            }
        }
        if (nFrame / 8000 == 20 && (nFrame - kBufferFrames) / 8000 == 19) g_BurstReceiver[0].nFramesLost.fetch_add(3);
        loop.Check();
    }
    const std::string lost = std::string(20, '.') + "S" + std::string(7, '.');
    std::string li1 = lost;
    li1[3] = 'e';
    std::string li2 = lost;
    for (size_t i = 4; i <= 14; ++i) li2[i] = 'S';
    li2[15] = 'e';
    struct {
        int32_t nLi;
        std::string seconds;
    } cases[] = {{0, lost}, {1, li1}, {2, li2}, {7, lost}};
    for (const auto& c : cases) {
        const G821Figures want = ReferenceFigures(c.seconds);
        const G821Figures got = DemoGammaLiSeconds(c.nLi);
        EXPECT_EQ(want.nSeconds, got.nSeconds) << c.seconds;
        EXPECT_EQ(want.nAvailable, got.nAvailable) << c.seconds;
        EXPECT_EQ(want.nUnavailable, got.nUnavailable) << c.seconds;
        EXPECT_EQ(want.nEs, got.nEs) << c.seconds;
        EXPECT_EQ(want.nSes, got.nSes) << c.seconds;
        EXPECT_EQ(want.nEfs, got.nEfs) << c.seconds;
    }
    // Li 2: the SES of the lost frames comes before ten seconds without SES, so it stays unavailable.
    EXPECT_EQ(24u, DemoGammaLiSeconds(2).nUnavailable);
    DemoGammaResetCounters();
    EXPECT_EQ(0u, DemoGammaLiSeconds(2).nSeconds) << "the clear starts the seconds again";
}

}  // namespace

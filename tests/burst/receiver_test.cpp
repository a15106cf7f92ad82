// Burst receiver: frame reference checks, partial and empty buffers, verbose lines, recording, commands.
// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <climits>
#include <string>
#include <vector>
#include "burst/receiver.h"
#include "burst/record_writer.h"
#include "burst/burst_fixture.h"

namespace {

using ReceiverTest = BurstRecordsTest;

constexpr uint64_t kTime1970Plus1234Ms = 116444736000000000ull + 12345678ull;

std::string Dump(const char* pszLabel, uint64_t nId) {
    char sz[200];
    std::snprintf(sz, sizeof(sz),
                  "  %s frame ID %llu\nLower bits of nFrameRefId 0x%X, mask 4294967295\nUpper bits of nFrameRefId 0x%X\n",
                  pszLabel, static_cast<unsigned long long>(nId), static_cast<unsigned int>(nId & 0xFFFFFFFFu),
                  static_cast<unsigned int>(nId >> 32));
    return sz;
}

std::string NotIncremented(uint64_t nPrev, uint64_t nThis) {
    std::string text = "DemoBurstReceiver[0] nFrameRefId did not increment previous value\n" + Dump("Previous", nPrev) +
                       Dump("This", nThis);
    if (nThis == 0) text += "DemoBurstReceiver[0] ID is zero\n";
    if (nThis == nPrev) text += "DemoBurstReceiver[0] Frame Reference ID is equal\n";
    return text;
}

std::string OutOfRange(uint64_t nPrev, uint64_t nThis, uint32_t cbLength) {
    std::string text = "DemoBurstReceiver[0] nFrameRefId range is not correct for buffer size " +
                       std::to_string(cbLength) + "\n  Previous frame ID " + std::to_string(nPrev) +
                       ", this frame ID " + std::to_string(nThis) + "\n";
    if (cbLength != 32768) {
        text += "DemoBurstReceiver[0] Receive a short buffer size " + std::to_string(cbLength) + " should be 32768\n";
    }
    return text + Dump("Previous", nPrev) + Dump("This", nThis);
}

TEST_F(ReceiverTest, FrameReferenceContinuityLines) {
    constexpr uint64_t kMax = UINT64_MAX;
    struct { uint64_t nPrev; uint64_t nThis; uint32_t cbLength; std::string want; } cases[] = {
        {872, 1000, 32768, ""},
        {1000, 1100, 32768, OutOfRange(1000, 1100, 32768)},
        {1000, 1000, 32768, NotIncremented(1000, 1000) + OutOfRange(1000, 1000, 32768)},
        {0, 0, 32768, NotIncremented(0, 0)},                       // 0 - 128 wraps: no range block
        {0, 500, 32768, ""},
        {1000, 1000000, 32768, ""},                               // a rise of more than N frames passes
        {1000, 1003, 1000, ""},                                   // N = 3 for a length of 1000
        {1000, 1002, 1000, OutOfRange(1000, 1002, 1000)},
        {100, 50, 32768, NotIncremented(100, 50)},                // fell, and 50 - 128 wraps
        {100, 228, 32768, ""},
        {100, 227, 256, ""},
        {kMax - 10, kMax, 32768, OutOfRange(kMax - 10, kMax, 32768)},
        {kMax - 127, kMax, 32768, OutOfRange(kMax - 127, kMax, 32768)},   // rose by 127 < 128
        {kMax - 128, kMax, 32768, ""},
        // The counter wrapped: a rise of 128 modulo 2^64 passes the range check but did not increment.
        {kMax - 100, 27, 32768, NotIncremented(kMax - 100, 27)},
        {kMax, 0, 32768, NotIncremented(kMax, 0) + OutOfRange(kMax, 0, 32768)},
        {0x100000005ull, 0x100000005ull, 512, NotIncremented(0x100000005ull, 0x100000005ull) +
                                                   OutOfRange(0x100000005ull, 0x100000005ull, 512)},
    };
    for (auto& c : cases) {
        const std::string out = Capture([&] { DemoCheckFrameRefContinuity(0, c.nPrev, c.nThis, c.cbLength); });
        EXPECT_EQ(c.want, out) << c.nPrev << " -> " << c.nThis << " (" << c.cbLength << ")";
    }
    EXPECT_NE(std::string::npos, Dump("This", 0x100000005ull).find("Lower bits of nFrameRefId 0x5, mask 4294967295\n"
                                                                    "Upper bits of nFrameRefId 0x1\n"));
}

TEST_F(ReceiverTest, PartialAndEmptyBuffersAreReportedAndOnlyWholeFramesCount) {
    BurstReceiverState& record = g_BurstReceiver[0];
    std::vector<uint8_t> buf(kBufferBytes, 0x42);
    record.nPrevFrameRefId = 1000;
    std::string out = Capture([&] { DemoReceiverHandleBuffer(0, &record, buf.data(), 1000, 1003, 0); });
    EXPECT_EQ("DemoBurstReceiver[0] Buffer contains a partial frame\nDemoBurstReceiver[0] Buf size 1000, Frame size 256\n",
              out);
    EXPECT_EQ(1u, record.nBuffersReceived);
    EXPECT_EQ(1003u, record.nPrevFrameRefId);
    out = Capture([&] { DemoReceiverHandleBuffer(0, &record, buf.data(), 200, 2000, 0); });
    EXPECT_EQ("DemoBurstReceiver[0] Buffer contains a partial frame\nDemoBurstReceiver[0] Buf size 200, Frame size 256\n"
              "DemoBurstReceiver[0] Buffer contains no data, empty\n",
              out);
    out = Capture([&] { DemoReceiverHandleBuffer(0, &record, buf.data(), 0, 3000, 0); });
    EXPECT_EQ("DemoBurstReceiver[0] Buffer contains no data, empty\n", out);
    EXPECT_EQ(1u, record.nBuffersReceived);
    EXPECT_EQ(1003u, record.nPrevFrameRefId);
    record.nBuffersReceived = 0xFFFFFFFFu;
    Capture([&] { DemoReceiverHandleBuffer(0, &record, buf.data(), 32768, 1131, 0); });
    EXPECT_EQ(1u, record.nBuffersReceived);
    EXPECT_EQ(1131u, record.nPrevFrameRefId);
}

TEST(ReceiverLostFrames, CountIsTheRiseBeyondTheBuffersFrames) {
    struct { uint64_t nPrev; uint64_t nThis; uint32_t cbLength; uint64_t nWant; } cases[] = {
        {1000, 1128, 32768, 0},  {1000, 1129, 32768, 1},     {1000, 2128, 32768, 1000},
        {1000, 1004, 1000, 1},   {1000, 1003, 1000, 0},      {1000, 1000, 32768, 0},
        {1000, 5, 32768, 0},     {0, UINT64_MAX, 256, UINT64_MAX - 1},
    };
    for (auto& c : cases) {
        EXPECT_EQ(c.nWant, DemoFramesLost(c.nPrev, c.nThis, c.cbLength)) << c.nPrev << " -> " << c.nThis;
    }
}

// A full buffer with id nId through highway 0's steps; what they print.
std::string Handle(uint64_t nId) {
    static const std::vector<uint8_t> buf(kBufferBytes, 0x42);
    BurstReceiverState& record = g_BurstReceiver[0];
    return ReceiverTest::Capture([&] { DemoReceiverHandleBuffer(0, &record, buf.data(), kBufferBytes, nId, 0); });
}

// Not after a start (nothing to compare with), and not after an id that did not rise; otherwise after
// the reference lines of the buffer, once per gap, adding up per highway.
TEST_F(ReceiverTest, LostFramesLineFollowsTheChecksAndAddsUp) {
    BurstReceiverState& record = g_BurstReceiver[0];
    EXPECT_EQ("", Handle(5000));
    EXPECT_EQ("", Handle(5128));
    EXPECT_EQ("DemoBurstReceiver[0] 1000 frames lost before frame ID 6256\n", Handle(6256));
    EXPECT_EQ("DemoBurstReceiver[0] 3 frames lost before frame ID 6387\n", Handle(6387));
    EXPECT_EQ(1003u, record.nFramesLost.load());
    const std::string out = Handle(100);   // did not rise: the reference lines only
    EXPECT_EQ(0u, out.find("DemoBurstReceiver[0] nFrameRefId did not increment previous value\n"));
    EXPECT_EQ(std::string::npos, out.find("frames lost"));
    EXPECT_EQ("", Handle(9000));           // not counted from the faulty id
    EXPECT_EQ("DemoBurstReceiver[0] 2 frames lost before frame ID 9130\n", Handle(9130));
    EXPECT_EQ(1005u, record.nFramesLost.load());
}

// A buffer whose id rose by fewer frames than it holds gets the range block; it is no base either, so the
// right id after it counts nothing lost (before: "28 frames lost" after a board that reported 6372 for
// 6400). A real gap after a base counts as usual.
TEST_F(ReceiverTest, AnIdThatRoseTooLittleIsNoBaseForTheLostCount) {
    BurstReceiverState& record = g_BurstReceiver[0];
    EXPECT_EQ("", Handle(6272));
    EXPECT_EQ(OutOfRange(6272, 6372, 32768), Handle(6372));
    EXPECT_EQ("", Handle(6528));
    EXPECT_EQ("", Handle(6656));
    EXPECT_EQ(0u, record.nFramesLost.load());
    EXPECT_EQ("DemoBurstReceiver[0] 1 frames lost before frame ID 6785\n", Handle(6785));
    struct { uint64_t nPrev; uint64_t nThis; uint32_t cbLength; bool bWant; } cases[] = {
        {1000, 1128, 32768, true}, {1000, 1127, 32768, false}, {1000, 1000, 32768, false},
        {1000, 5, 32768, false},   {1000, 1003, 1000, true},   {1000, 1002, 1000, false},
    };
    for (auto& c : cases) {
        EXPECT_EQ(c.bWant, DemoFrameRefRoseByBuffer(c.nPrev, c.nThis, c.cbLength)) << c.nPrev << " -> " << c.nThis;
    }
}

// A receiver started again after a stop compares its first buffer with nothing: the frames that went by
// meanwhile were never asked for.
TEST_F(ReceiverTest, RestartAfterAStopCountsNoFramesLost) {
    BurstReceiverState& record = g_BurstReceiver[0];
    DemoReceiverRun(&record);
    EXPECT_EQ("", Handle(5000));
    EXPECT_EQ("", Handle(5128));
    record.bRunning.store(0);
    DemoReceiverRun(&record);
    EXPECT_EQ("", Handle(5128 + 7680 + 128));
    EXPECT_EQ(0u, record.nFramesLost.load());
    // Running on, the next gap counts again.
    EXPECT_EQ("DemoBurstReceiver[0] 5 frames lost before frame ID 13069\n", Handle(13069));
    // 'r' on a running receiver is no restart: the mark stays.
    DemoReceiverRun(&record);
    EXPECT_EQ("DemoBurstReceiver[0] 1 frames lost before frame ID 13198\n", Handle(13198));
    EXPECT_EQ(6u, record.nFramesLost.load());
}

TEST_F(ReceiverTest, VerboseLineShowsTheActiveLiTimeslotsOfTheFirstFrame) {
    BurstReceiverState& record = g_BurstReceiver[0];
    record.bVerbose.store(1);
    std::vector<uint8_t> buf(kBufferBytes);
    for (size_t i = 0; i < buf.size(); ++i) buf[i] = static_cast<uint8_t>(i * 3);
    struct { int32_t nBoardType; int32_t nActiveLi; uint32_t cbLength; uint64_t nId; const char* pszWant; } cases[] = {
        {89, 2, 32768, 0x1ABCDEF12ull,
         "01-01 00:00:01.234 BurstReceiver[0][2] (len=32768) ID:abcdef12 "
         "06 1E 36 4E 66 7E 96 AE C6 DE F6 0E 26 3E \n"},
        {90, 0, 256, 0x7ull, "01-01 00:00:01.234 BurstReceiver[0][0] (len=00256) ID:00000007 "
                             "00 18 30 48 60 78 90 A8 C0 D8 F0 08 20 38 \n"},
        {39, 7, 600, 0x10ull, "01-01 00:00:01.234 BurstReceiver[0][7] (len=00512) ID:00000010 \n"},
    };
    for (auto& c : cases) {
        g_Options.nBoardType = c.nBoardType;
        g_Options.nActiveLi.store(c.nActiveLi);
        record.nPrevFrameRefId = c.nId - 2;   // 2 frames: no range line for the short buffers
        record.bFrameRefSeen = 0;             // as after a start: no lost-frames line either
        const std::string out =
            Capture([&] { DemoReceiverHandleBuffer(0, &record, buf.data(), c.cbLength, c.nId, kTime1970Plus1234Ms); });
        std::string want = c.pszWant;
        if (c.cbLength % 256 != 0) {
            want = "DemoBurstReceiver[0] Buffer contains a partial frame\nDemoBurstReceiver[0] Buf size 600, Frame size 256\n" + want;
        }
        if (c.cbLength == 32768) want = OutOfRange(c.nId - 2, c.nId, 32768) + want;
        EXPECT_EQ(want, out) << c.nBoardType;
    }
}

TEST(ReceiverGather, OneBytePerFrameAndNeverOutsideTheBuffer) {
    std::vector<uint8_t> buf(kBufferBytes);
    for (size_t i = 0; i < buf.size(); ++i) buf[i] = static_cast<uint8_t>(i ^ (i >> 8));
    struct { int32_t nSingleTs; int32_t cbLength; int32_t nWant; int32_t nFirstPos; } cases[] = {
        {17, 32768, 128, 17}, {0, 32768, 128, 0},  {255, 32768, 128, 255}, {17, 768, 3, 17},
        {256, 32768, 127, 256}, {300, 32768, 127, 300}, {32767, 32768, 1, 32767}, {32768, 32768, 0, 0},
        {INT32_MAX, 32768, 0, 0}, {-5, 32768, 128, 251}, {-300, 32768, 128, 212}, {-5, 512, 2, 251},
        {INT32_MIN, 32768, 128, 0},
    };
    for (auto& c : cases) {
        uint8_t side[kBufferFrames + 16];
        std::memset(side, 0xEE, sizeof(side));
        const int32_t nGot = DemoGatherSingleTs(buf.data(), c.cbLength, c.nSingleTs, side);
        EXPECT_EQ(c.nWant, nGot) << c.nSingleTs << " in " << c.cbLength;
        for (int32_t j = 0; j < nGot; ++j) {
            EXPECT_EQ(buf[static_cast<size_t>(c.nFirstPos + 256 * j)], side[j]) << c.nSingleTs << " byte " << j;
        }
        for (size_t j = kBufferFrames; j < sizeof(side); ++j) ASSERT_EQ(0xEE, side[j]) << c.nSingleTs;
    }
}

TEST_F(ReceiverTest, RecordsAllTimeslotsOrOneByteAFrame) {
    BurstReceiverState& record = g_BurstReceiver[0];
    std::vector<uint8_t> buf(kBufferBytes);
    for (size_t i = 0; i < buf.size(); ++i) buf[i] = static_cast<uint8_t>(i * 13 + (i >> 8));
    struct { int32_t nSingleTs; uint32_t cbLength; size_t cbWant; } cases[] = {
        {-1, 32768, 32768}, {-1, 1000, 768}, {17, 32768, 128}, {17, 1000, 3}, {300, 32768, 127}, {-5, 32768, 128},
    };
    for (auto& c : cases) {
        record.pFile = std::tmpfile();
        record.nSingleTs = c.nSingleTs;
        record.nPrevFrameRefId = 0;
        Capture([&] { DemoReceiverHandleBuffer(0, &record, buf.data(), c.cbLength, 1000000, 0); });
        ASSERT_TRUE(DemoRecordWriterDrain(10000)) << "the writer wrote what the step queued";
        std::rewind(record.pFile);
        std::vector<uint8_t> got(40000);
        got.resize(std::fread(got.data(), 1, got.size(), record.pFile));
        ASSERT_EQ(c.cbWant, got.size()) << c.nSingleTs;
        for (size_t j = 0; j < got.size(); ++j) {
            const size_t nPos = c.nSingleTs == -1 ? j : static_cast<size_t>((c.nSingleTs % 256 + 256) % 256) +
                                                            256 * (j + (c.nSingleTs >= 256 ? 1 : 0));
            ASSERT_EQ(buf[nPos], got[j]) << c.nSingleTs << " byte " << j;
        }
        std::fclose(record.pFile);
        record.pFile = nullptr;
    }
}

TEST_F(ReceiverTest, InvalidHighwaysAreRefusedAndAStoppedReceiverIsSilent) {
    for (int32_t nSourceId : {2, 5, -1, INT32_MIN, INT32_MAX}) {
        EXPECT_EQ("DemoBurstReceiver: Invalid nSourceId(" + std::to_string(nSourceId) + ")...\n",
                  Capture([&] { DemoBurstReceiver(nSourceId); }));
    }
    EXPECT_EQ("", Capture([] { DemoBurstReceiver(0); }));
    EXPECT_EQ("", Capture([] { DemoBurstReceiver(1); }));
}

TEST_F(ReceiverTest, AbortClosesBothFilesReceiverFirst) {
    const std::string sendPath = MakeFile("x");
    const std::string recvPath = MakeFile("");
    g_BurstSender[0].file.pFile = std::fopen(sendPath.c_str(), "rb");
    g_BurstSender[0].bRunning.store(1);
    g_BurstReceiver[0].pFile = std::fopen(recvPath.c_str(), "wb");
    g_BurstReceiver[0].bRunning.store(1);
    g_BurstReceiver[0].bGammaMode.store(1);
    g_BurstReceiver[0].gammaErrors[3] = 7;
    EXPECT_EQ("DemoBurstReceiver[0]: Closing file\nmBurstSender[0]: Closing file\n",
              Capture([] { DemoCmdAbort('a'); }));
    EXPECT_EQ(0, g_BurstSender[0].bRunning.load());
    EXPECT_EQ(0, g_BurstReceiver[0].bRunning.load());
    EXPECT_EQ(1, g_BurstReceiver[0].bGammaMode.load());
    EXPECT_EQ(7, g_BurstReceiver[0].gammaErrors[3]);
    std::remove(sendPath.c_str());
    std::remove(recvPath.c_str());
}

TEST_F(ReceiverTest, VerboseToggleLine) {
    EXPECT_EQ("Setting verbose setting to ON for Burst Receiver[0] Thread\n",
              Capture([] { DemoCmdReceiverVerbose('v'); }));
    EXPECT_EQ("Setting verbose setting to OFF for Burst Receiver[0] Thread\n",
              Capture([] { DemoCmdReceiverVerbose('v'); }));
}

}  // namespace

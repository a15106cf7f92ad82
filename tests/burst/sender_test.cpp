// Burst sender: buffer fills, file chunks, the single-timeslot scatter and the console commands.
// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <chrono>
#include <climits>
#include <future>
#include <string>
#include <vector>
#include "burst/sender.h"
#include "burst/burst_fixture.h"

namespace {

using SenderTest = BurstRecordsTest;

// Test file content: byte i is nSeed + 7 * i modulo 256, so seed 3 gives 3, 10, 17. As 7 is odd,
// the values repeat only after 256 bytes, and a 128-byte chunk that is sent twice or skipped shows
// up as a difference.
std::string FileBytes(size_t n, uint8_t nSeed) {
    std::string bytes(n, '\0');
    for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>(static_cast<uint8_t>(nSeed + i * 7));
    return bytes;
}

// The pattern is made of 8-byte groups: the group number modulo 10, then the same digit with 0x10,
// 0x20 and 0x40 set, then four zeros. Offset 80 is group 10, so the digit is back at 0; offset
// 32760 is group 4095, so the buffer ends on digit 5 and not on a full round of ten.
TEST(SenderFill, CountingPatternPutsTheDigitsOfEachLiAtTheirOffsets) {
    std::vector<uint8_t> buf(kBufferBytes, 0xEE);
    DemoFillCountingPattern(buf.data());
    struct { size_t nOffset; const char* pszWant; } cases[] = {
        {0, "00 10 20 40 00 00 00 00 "},  {8, "01 11 21 41 00 00 00 00 "},
        {72, "09 19 29 49 00 00 00 00 "}, {80, "00 10 20 40 00 00 00 00 "},
        {256, "02 12 22 42 00 00 00 00 "}, {32760, "05 15 25 45 00 00 00 00 "},
    };
    for (auto& c : cases) EXPECT_EQ(c.pszWant, Bytes(&buf[c.nOffset], 8)) << "offset " << c.nOffset;
    // The table above spot-checks readable offsets; this pass compares all 4096 groups with the
    // formula, so a slip between those offsets is found too.
    for (size_t nGroup = 0; nGroup < kBufferBytes / 8; ++nGroup) {
        const uint8_t w = static_cast<uint8_t>(nGroup % 10);
        const uint8_t want[8] = {w, static_cast<uint8_t>(w | 0x10), static_cast<uint8_t>(w | 0x20),
                                 static_cast<uint8_t>(w | 0x40), 0, 0, 0, 0};
        ASSERT_EQ(0, std::memcmp(want, &buf[nGroup * 8], 8)) << "group " << nGroup;
    }
}

// The value is laid out byte by byte in a fixed order: 0x12345678 must appear as 78 56 34 12 at
// every multiple of four, up to the last word of the buffer.
TEST(SenderFill, FixedValueIsStoredLeastSignificantByteFirstEverywhere) {
    struct { uint32_t nValue; const char* pszWant; } cases[] = {
        {0x12345678u, "78 56 34 12 "}, {0xFFFFFFFFu, "FF FF FF FF "}, {0x80000000u, "00 00 00 80 "},
        {0u, "00 00 00 00 "}, {0x000000FFu, "FF 00 00 00 "},
    };
    // One buffer serves all cases without being cleared, so each fill has to replace everything
    // the previous one left. The zero case relies on this: it follows 0x80000000, whose 80 would
    // remain in every fourth byte.
    std::vector<uint8_t> buf(kBufferBytes);
    for (auto& c : cases) {
        DemoFillFixedValue(buf.data(), c.nValue);
        for (size_t nOffset = 0; nOffset < kBufferBytes; nOffset += 4) {
            ASSERT_EQ(c.pszWant, Bytes(&buf[nOffset], 4)) << std::hex << c.nValue << " at " << std::dec << nOffset;
        }
    }
}

// The fill raises each pattern byte by one before it copies a frame, so byte i of frame f is i + f
// + 1 modulo 256. The caller's pattern array carries the state from one send to the next.
TEST(SenderFill, GammaPatternRisesPerFrameAndRunsOnIntoTheNextSend) {
    std::vector<uint8_t> buf(kBufferBytes);
    uint8_t pattern[kFrameBytes];
    for (int i = 0; i < kFrameBytes; ++i) pattern[i] = static_cast<uint8_t>(i);   // as 'g' starts it
    DemoFillGammaPattern(buf.data(), pattern);
    EXPECT_EQ("01 02 03 04 ", Bytes(&buf[0], 4));
    EXPECT_EQ("FE FF 00 ", Bytes(&buf[253], 3));
    EXPECT_EQ("02 03 04 ", Bytes(&buf[256], 3));
    EXPECT_EQ("00 01 ", Bytes(&buf[256 + 254], 2));
    // Frame 127 is the last: byte 0 is 0 + 127 + 1 = 0x80, and byte 255 is 255 + 128 = 383, which
    // wraps to 0x7F.
    EXPECT_EQ("80 81 82 ", Bytes(&buf[127 * 256], 3));
    EXPECT_EQ("7F ", Bytes(&buf[127 * 256 + 255], 1));
    for (int f = 0; f < kBufferFrames; ++f) {
        for (int i = 0; i < kFrameBytes; ++i) {
            ASSERT_EQ(static_cast<uint8_t>(i + f + 1), buf[static_cast<size_t>(f * 256 + i)]) << f << "/" << i;
        }
    }
    // The array is passed on without a reset. After 128 frames its first byte stands at 0x80, so
    // the next send has to begin with 0x81; starting the pattern afresh would break the run
    // between two sends.
    DemoFillGammaPattern(buf.data(), pattern);
    EXPECT_EQ("81 82 83 ", Bytes(&buf[0], 3));
    EXPECT_EQ("80 ", Bytes(&buf[255], 1));
}

// Side byte j belongs at nSingleTs + 256 * j, and positions outside the buffer are skipped, not
// wrapped. For 300 the last one, 300 + 127 * 256 = 32812, is past 32767, which leaves 127. For
// -300 the first two, -300 and -44, fall before the buffer, so 126 are placed and the first lands
// at 212. The INT32 limits check that the position arithmetic does not overflow into the valid
// range.
TEST(SenderFill, ScatterPlacesOneByteAFrameAndNeverLeavesTheBuffer) {
    // Room on both sides of the buffer makes a near miss visible: an unchecked -300 or 32812 would
    // land in a guard and change its 0xA5.
    constexpr size_t kGuard = 4096;
    std::vector<uint8_t> side(128);
    // The values run from 1 to 128 and so never equal the 0xA5 (165) filler; the scan below can
    // take any other value as a placed byte.
    for (size_t j = 0; j < side.size(); ++j) side[j] = static_cast<uint8_t>(j + 1);
    struct { int32_t nSingleTs; int32_t nWantPlaced; int32_t nFirstPos; } cases[] = {
        {17, 128, 17}, {0, 128, 0}, {255, 128, 255}, {256, 127, 256}, {300, 127, 300}, {32767, 1, 32767},
        {32768, 0, -1}, {-1, 127, 255}, {-5, 127, 251}, {-300, 126, 212}, {INT32_MIN, 0, -1}, {INT32_MAX, 0, -1},
    };
    for (auto& c : cases) {
        std::vector<uint8_t> mem(kBufferBytes + 2 * kGuard, 0xA5);
        uint8_t* pBuf = mem.data() + kGuard;
        EXPECT_EQ(c.nWantPlaced, DemoScatterSingleTs(pBuf, c.nSingleTs, side.data(), 128)) << c.nSingleTs;
        for (size_t i = 0; i < kGuard; ++i) {
            ASSERT_EQ(0xA5, mem[i]) << c.nSingleTs;
            ASSERT_EQ(0xA5, mem[kGuard + kBufferBytes + i]) << c.nSingleTs;
        }
        int32_t nSeen = 0;
        for (int32_t nPos = 0; nPos < kBufferBytes; ++nPos) {
            if (pBuf[nPos] == 0xA5) continue;
            if (nSeen == 0) {
                EXPECT_EQ(c.nFirstPos, nPos) << c.nSingleTs;
            }
            // Works back from the position to the side index: position 212 with timeslot -300
            // gives 512 / 256 = 2. The subtraction is done in 64 bits because it would not fit in
            // 32 near INT32_MIN.
            const int64_t j = (int64_t{nPos} - c.nSingleTs) / 256;
            EXPECT_EQ(0, (int64_t{nPos} - c.nSingleTs) % 256) << c.nSingleTs << " at " << nPos;
            EXPECT_EQ(side[static_cast<size_t>(j)], pBuf[nPos]) << c.nSingleTs << " at " << nPos;
            ++nSeen;
        }
        EXPECT_EQ(c.nWantPlaced, nSeen) << c.nSingleTs;
    }
}

// In single-timeslot mode a send takes 128 file bytes, one for each frame, yet always goes out as
// a full 32768 bytes. The 300-byte file therefore lasts three sends: 128, 128 and 44 bytes, the
// last one padded with 0xFF.
TEST_F(SenderTest, SingleTimeslotFileGoesOutOneBytePerFrameThenPadsAndCloses) {
    const std::string bytes = FileBytes(300, 3);
    const std::string path = MakeFile(bytes);
    BurstSenderState& record = g_BurstSender[0];
    record.file.pFile = std::fopen(path.c_str(), "rb");
    record.nSingleTs = 17;   // Li 1, TS 2
    record.bRunning.store(1);
    for (int nSend = 0; nSend < 3; ++nSend) {
        const std::string out = Capture([&] { EXPECT_TRUE(DemoSenderFillNext(&record)); });
        EXPECT_EQ("", out);
        ASSERT_EQ(32768, record.cbSend);
        for (int32_t nPos = 0; nPos < kBufferBytes; ++nPos) {
            uint8_t nWant = 0xA5;
            if (nPos % 256 == 17) {
                // File position of this frame's byte. In the third send frame 44 gives 2 * 128 +
                // 44 = 300, the first index past the file, so from there on 0xFF is expected.
                const size_t nFileIndex = static_cast<size_t>(nSend * 128 + nPos / 256);
                nWant = nFileIndex < bytes.size() ? static_cast<uint8_t>(bytes[nFileIndex]) : 0xFF;
            }
            ASSERT_EQ(nWant, record.sendBuf[nPos]) << "send " << nSend << " at " << nPos;
        }
    }
    // The padded send still counted as a success; only the next call, which finds no bytes at all,
    // closes the file, clears bRunning and returns false.
    const std::string out = Capture([&] { EXPECT_FALSE(DemoSenderFillNext(&record)); });
    EXPECT_EQ("DemoBurstSender[0]: Transmission complete. Closing file\n", out);
    EXPECT_EQ(nullptr, record.file.pFile);
    EXPECT_EQ(0, record.bRunning.load());
    std::remove(path.c_str());
}

// With nSingleTs at -1 the file bytes go straight into the buffer and cbSend is the count read,
// 100 here, with no padding. Byte 100 still holding 0xA5 shows that nothing was written past the
// data.
TEST_F(SenderTest, ShortFileInAllTimeslotsSendsItsOwnLengthThenCloses) {
    const std::string bytes = FileBytes(100, 9);
    const std::string path = MakeFile(bytes);
    BurstSenderState& record = g_BurstSender[0];
    record.file.pFile = std::fopen(path.c_str(), "rb");
    record.nSingleTs = -1;
    record.bRunning.store(1);
    EXPECT_TRUE(DemoSenderFillNext(&record));
    EXPECT_EQ(100, record.cbSend);
    EXPECT_EQ(0, std::memcmp(bytes.data(), record.sendBuf, 100));
    EXPECT_EQ(0xA5, record.sendBuf[100]);
    const std::string out = Capture([&] { EXPECT_FALSE(DemoSenderFillNext(&record)); });
    EXPECT_EQ("DemoBurstSender[0]: Transmission complete. Closing file\n", out);
    EXPECT_EQ(0, record.bRunning.load());
    std::remove(path.c_str());
}

// The file is exactly one buffer long, so the first fill reads it whole without meeting its end.
// Every later fill meets the end at once and must rewind and read again within the same call, or
// that event would send nothing.
TEST_F(SenderTest, LoopedFileStartsAgainAndTheEventAtItsEndStillSends) {
    const std::string bytes = FileBytes(32768, 1);
    const std::string path = MakeFile(bytes);
    BurstSenderState& record = g_BurstSender[0];
    record.file.pFile = std::fopen(path.c_str(), "rb");
    record.nSingleTs = -1;
    record.bLoop.store(1);
    record.bVerbose.store(1);
    record.bRunning.store(1);
    EXPECT_EQ("", Capture([&] { EXPECT_TRUE(DemoSenderFillNext(&record)); }));
    for (int nPass = 0; nPass < 3; ++nPass) {
        const std::string out = Capture([&] { EXPECT_TRUE(DemoSenderFillNext(&record)); });
        EXPECT_EQ("DemoBurstSender[0]: Transmission complete. Starting file from the beginning.\n", out);
        EXPECT_EQ(32768, record.cbSend);
        EXPECT_EQ(0, std::memcmp(bytes.data(), record.sendBuf, bytes.size()));
    }
    // The restart line depends on bVerbose alone; looping itself goes on silently.
    record.bVerbose.store(0);
    EXPECT_EQ("", Capture([&] { EXPECT_TRUE(DemoSenderFillNext(&record)); }));
    EXPECT_EQ(1, record.bRunning.load());
    std::remove(path.c_str());
}

// Rewinding an empty file yields no data again, so the sender has to give up after one restart
// instead of looping forever. The expected output shows this: one restart line, then the closing
// line.
TEST_F(SenderTest, LoopedEmptyFileEndsLikeAFileWithoutLooping) {
    const std::string path = MakeFile("");
    BurstSenderState& record = g_BurstSender[0];
    record.file.pFile = std::fopen(path.c_str(), "rb");
    record.nSingleTs = -1;
    record.bLoop.store(1);
    record.bVerbose.store(1);
    record.bRunning.store(1);
    ::testing::internal::CaptureStdout();
    // Runs on its own thread so that an endless loop becomes a timeout and does not hang the whole
    // test run.
    auto done = std::async(std::launch::async, [&] { return DemoSenderFillNext(&record); });
    if (done.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        std::fprintf(stderr, "the sender spins on a looped empty file\n");
        // A normal failure would not get out of here: the future returned by std::async waits for
        // its thread when destroyed, and that thread would still be spinning. The message goes to
        // stderr because stdout is being captured.
        std::_Exit(1);
    }
    EXPECT_FALSE(done.get());
    EXPECT_EQ("DemoBurstSender[0]: Transmission complete. Starting file from the beginning.\n"
              "DemoBurstSender[0]: Transmission complete. Closing file\n",
              ::testing::internal::GetCapturedStdout());
    EXPECT_EQ(nullptr, record.file.pFile);
    EXPECT_EQ(0, record.bRunning.load());
    std::remove(path.c_str());
}

// A count of placed bytes other than 128 is only reported: the fill still returns true and sends
// the full buffer. Board type 90 places nothing, which gives 0; on 89 the count follows the
// scatter limits, so 300 and -5 each lose one byte. Unlike -1, -5 is treated as a timeslot.
TEST_F(SenderTest, SingleTimeslotMismatchLineOnOtherBoardsAndOutsideTheFrame) {
    struct { int32_t nBoardType; int32_t nSingleTs; const char* pszLine; } cases[] = {
        {90, 8, "DemoBurstSender[0]: byteCount (0) != cbSingleTsBuf (128)\n"},
        {89, 300, "DemoBurstSender[0]: byteCount (127) != cbSingleTsBuf (128)\n"},
        {89, -5, "DemoBurstSender[0]: byteCount (127) != cbSingleTsBuf (128)\n"},
        {89, INT32_MIN, "DemoBurstSender[0]: byteCount (0) != cbSingleTsBuf (128)\n"},
        {89, 8, ""},
    };
    // Exactly one send's worth for a single timeslot, so a short read plays no part in the counts.
    const std::string path = MakeFile(FileBytes(128, 5));
    for (auto& c : cases) {
        g_Options.nBoardType = c.nBoardType;
        BurstSenderState& record = g_BurstSender[0];
        record.file.pFile = std::fopen(path.c_str(), "rb");
        record.nSingleTs = c.nSingleTs;
        record.bRunning.store(1);
        const std::string out = Capture([&] { EXPECT_TRUE(DemoSenderFillNext(&record)); });
        EXPECT_EQ(c.pszLine, out) << c.nBoardType << " " << c.nSingleTs;
        EXPECT_EQ(32768, record.cbSend);
        if (c.nBoardType == 90) {
            for (uint8_t b : record.sendBuf) ASSERT_EQ(0xA5, b);
        }
        ResetBurstRecords();
    }
    std::remove(path.c_str());
}

// With no file open, the buffer is sent as it stands and cbSend is cut to whole 256-byte frames:
// 1000 becomes 3 * 256 = 768.
TEST_F(SenderTest, WithoutAFileTheBufferGoesOutWholeFramesOrAsGammaPattern) {
    BurstSenderState& record = g_BurstSender[0];
    record.bRunning.store(1);
    record.cbSend = 1000;
    std::memset(record.sendBuf, 0x33, sizeof(record.sendBuf));
    EXPECT_TRUE(DemoSenderFillNext(&record));
    EXPECT_EQ(768, record.cbSend);
    EXPECT_EQ(0x33, record.sendBuf[0]);
    // The switch is read from the receiver's record, not the sender's; with it set, each fill
    // without a file writes the next stretch of the gamma pattern.
    g_BurstReceiver[0].bGammaMode.store(1);
    record.cbSend = 32768;
    for (int i = 0; i < kFrameBytes; ++i) record.gammaPattern[i] = static_cast<uint8_t>(i);
    EXPECT_TRUE(DemoSenderFillNext(&record));
    EXPECT_EQ("01 02 ", Bytes(record.sendBuf, 2));
    // Gamma mode off: the last gamma fill goes out unchanged.
    g_BurstReceiver[0].bGammaMode.store(0);
    // Another gamma fill would have started at 81 82, so 01 02 proves the buffer was left alone.
    EXPECT_TRUE(DemoSenderFillNext(&record));
    EXPECT_EQ("01 02 ", Bytes(record.sendBuf, 2));
    EXPECT_EQ("80 81 ", Bytes(&record.sendBuf[127 * 256], 2));
}

// The command fills the buffer and starts the sender, and a second one while it runs only says so.
// On board type 90 it still starts the sender but leaves the buffer's content as it was.
TEST_F(SenderTest, CountingCommandFillsOnlyOnTheUsbBoard) {
    BurstSenderState& record = g_BurstSender[0];
    EXPECT_EQ("BurstSender[0]. Continously send static values\nBurstSender[0]. ExpressCard\n",
              Capture([] { DemoCmdSenderCounting('s'); }));
    EXPECT_EQ("00 10 20 40 ", Bytes(record.sendBuf, 4));
    EXPECT_EQ(32768, record.cbSend);
    EXPECT_EQ(1, record.bRunning.load());
    EXPECT_EQ("Burst Sender[0] already running.\n", Capture([] { DemoCmdSenderCounting('s'); }));
    // Also clears the running state; otherwise the next command would only print that the sender
    // is already running.
    ResetBurstRecords();
    g_Options.nBoardType = 90;
    std::memset(record.sendBuf, 0x77, sizeof(record.sendBuf));
    EXPECT_EQ("BurstSender[0]. Continously send static values\n", Capture([] { DemoCmdSenderCounting('s'); }));
    EXPECT_EQ("77 77 ", Bytes(record.sendBuf, 2));
    EXPECT_EQ(1, record.bRunning.load());
}

// Each command flips its flag, so the same key switches on and then off, starting from off in a
// fresh record.
TEST_F(SenderTest, LoopAndVerboseToggleWithTheirLines) {
    EXPECT_EQ("Setting loop file sends ON for Burst Sender[0] Thread\n", Capture([] { DemoCmdSenderLoop('L'); }));
    EXPECT_EQ("Setting loop file sends OFF for Burst Sender[0] Thread\n", Capture([] { DemoCmdSenderLoop('L'); }));
    EXPECT_EQ("Setting verbose setting to ON for Burst Sender[0] Thread\n",
              Capture([] { DemoCmdSenderVerbose('V'); }));
    EXPECT_EQ("Setting verbose setting to OFF for Burst Sender[0] Thread\n",
              Capture([] { DemoCmdSenderVerbose('V'); }));
}

// The start sets the pattern to 0 to 255. Since a fill adds one before copying, the first frame
// filled from it begins with 01. Aborting clears bRunning without printing anything.
TEST_F(SenderTest, GammaStartSetsThePatternOrWarnsWhenRunning) {
    BurstSenderState& record = g_BurstSender[0];
    EXPECT_EQ("Burst Sender Hwy[0]. Sending a gamma pattern continuously\n", Capture([] { DemoSenderStartGamma(); }));
    EXPECT_EQ(1, record.bRunning.load());
    EXPECT_EQ(32768, record.cbSend);
    EXPECT_EQ(0, record.gammaPattern[0]);
    EXPECT_EQ(255, record.gammaPattern[255]);
    EXPECT_EQ("Burst Sender Hwy[0] already running.\nIf GAMMA data pattern is not being sent test will fail\n",
              Capture([] { DemoSenderStartGamma(); }));
    EXPECT_EQ("", Capture([] { DemoSenderAbort(); }));
    EXPECT_EQ(0, record.bRunning.load());
}

// The sender is marked as running so that the refusal can come only from the source id, which is
// checked whether or not there is something to send.
TEST_F(SenderTest, TransmitEventForAnotherHighwayIsRefusedEvenWhileRunning) {
    g_BurstSender[0].bRunning.store(1);
    EXPECT_EQ("DemoBurstSender: Invalid nSourceId(1)!\n", Capture([] { DemoBurstSender(1); }));
    EXPECT_EQ("DemoBurstSender: Invalid nSourceId(-3)!\n", Capture([] { DemoBurstSender(-3); }));
    g_BurstSender[0].bRunning.store(0);
    EXPECT_EQ("", Capture([] { DemoBurstSender(0); }));   // idle: nothing to send, no driver call
}

}  // namespace

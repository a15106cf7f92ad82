// PRBS generator and checker against the sequences of the standards written out a second time, with
// errors put in by the tests themselves.
// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>
#include "pattern/g821_reference.h"
#include "pattern/prbs/o150_reference.h"
#include "pattern/prbs/prbs.h"

namespace {

int32_t CodeOf(const O150Reference& ref) { return DemoPrbsPatternFromAnswer(ref.pszAnswer); }

// The bits of a stream carried in the given frame positions of consecutive frames, most significant first.
std::vector<int> StreamBits(const std::vector<uint8_t>& bytes, const std::vector<int32_t>& positions) {
    std::vector<int> bits;
    for (size_t nFrame = 0; (nFrame + 1) * kFrameBytes <= bytes.size(); ++nFrame) {
        for (int32_t nPos : positions) {
            const uint8_t b = bytes[nFrame * kFrameBytes + static_cast<size_t>(nPos)];
            for (int i = 7; i >= 0; --i) bits.push_back((b >> i) & 1);
        }
    }
    return bits;
}

// True when bits are the reference sequence from its start on, or from one of its first 32 bytes on (the
// bytes a byte recurrence needs before it).
::testing::AssertionResult IsSequenceFromItsStart(const std::vector<int>& bits, const O150Reference& ref) {
    constexpr size_t kMaxSkip = 32 * 8;
    const std::vector<int> want = O150Bits(ref, bits.size() + kMaxSkip);
    for (size_t nSkip = 0; nSkip <= kMaxSkip; nSkip += 8) {
        if (std::equal(bits.begin(), bits.end(), want.begin() + static_cast<long>(nSkip))) return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "not the sequence from any of its first 32 bytes";
}

std::vector<uint8_t> Generate(int32_t nPattern, PrbsTimeslots ts, int32_t nBuffers) {
    PrbsGenerator gen;
    DemoPrbsGeneratorStart(&gen, nPattern, ts);
    std::vector<uint8_t> bytes(static_cast<size_t>(nBuffers) * kBufferBytes);
    for (int32_t n = 0; n < nBuffers; ++n) DemoPrbsFill(&gen, bytes.data() + n * kBufferBytes, kBufferBytes);
    return bytes;
}

struct Layout {
    const char* pszName;
    int32_t nLiMode;
    int32_t nE1FrameFormat;
    PrbsTimeslots ts;
};
const Layout kLayouts[] = {
    {"E1 CRC4", 2, 1, {1, 31}}, {"E1 doubleframe", 2, 0, {1, 31}}, {"E1 unframed", 2, 3, {0, 31}},
    {"T1 ESF", 1, 3, {1, 24}},  {"T1 unframed", 1, 8, {1, 24}},
};

// Every stream from every stage at one, bit for bit: a Li's stream over its data timeslots in line
// order (pattern 11: each data timeslot of each Li its own); the other timeslots hold 0xFF.
TEST(PrbsGenerator, EveryPatternIsTheStandardsSequenceOnTheDataTimeslotsOnly) {
    for (const Layout& layout : kLayouts) {
        const PrbsTimeslots ts = DemoPrbsTimeslotsFor(layout.nLiMode, layout.nE1FrameFormat);
        ASSERT_EQ(layout.ts.nFirstTs, ts.nFirstTs) << layout.pszName;
        ASSERT_EQ(layout.ts.nLastTs, ts.nLastTs) << layout.pszName;
        for (const O150Reference& ref : kO150References) {
            const int32_t nPattern = CodeOf(ref);
            const std::vector<uint8_t> bytes = Generate(nPattern, ts, 2);
            std::vector<std::vector<int32_t>> streams;
            for (int32_t nLi = 0; nLi < kLiCount; ++nLi) {
                std::vector<int32_t> positions;
                for (int32_t t = ts.nFirstTs; t <= ts.nLastTs; ++t) positions.push_back(nLi + t * kLiCount);
                if (nPattern != kPrbsPattern11) {
                    streams.push_back(positions);
                    continue;
                }
                for (int32_t nPos : positions) streams.push_back({nPos});
            }
            for (const auto& positions : streams) {
                const std::vector<int> bits = StreamBits(bytes, positions);
                ASSERT_TRUE(IsSequenceFromItsStart(bits, ref)) << layout.pszName << " " << ref.pszAnswer << " position " << positions[0];
            }
            for (size_t i = 0; i < bytes.size(); ++i) {
                const auto nTs = static_cast<int32_t>((i % kFrameBytes) / kLiCount);
                if (nTs < ts.nFirstTs || nTs > ts.nLastTs) {
                    ASSERT_EQ(0xFF, bytes[i]) << layout.pszName << " " << ref.pszAnswer << " byte " << i;
                }
            }
        }
    }
}

// A checker fed buffer after buffer, with the bytes of a generator.
struct Loop {
    PrbsGenerator gen;
    PrbsChecker checker;
    std::vector<uint8_t> buf = std::vector<uint8_t>(kBufferBytes);
    Loop(int32_t nPattern, PrbsTimeslots ts = {1, 31}) {
        DemoPrbsGeneratorStart(&gen, nPattern, ts);
        DemoPrbsCheckerStart(&checker, nPattern, ts);
    }
    void Fill() { DemoPrbsFill(&gen, buf.data(), kBufferBytes); }
    void Check(int32_t cbLength = kBufferBytes) { DemoPrbsCheck(&checker, buf.data(), cbLength); }
    void Run(int32_t nBuffers) {
        for (int32_t n = 0; n < nBuffers; ++n) {
            Fill();
            Check();
        }
    }
    const PrbsStream& Stream(int32_t n) {
        DemoPrbsSettle(&checker);
        return checker.streams[n];
    }
    G821Figures Seconds(int32_t n) { return DemoPrbsStreamSeconds(checker, n); }
};

uint64_t Sum(Loop& loop, uint64_t PrbsStream::*pField) {
    DemoPrbsSettle(&loop.checker);
    uint64_t nSum = 0;
    for (int32_t s = loop.checker.nFirstStream; s < loop.checker.nEndStream; ++s) nSum += loop.checker.streams[s].*pField;
    return nSum;
}

uint64_t SumEs(Loop& loop) {
    uint64_t nSum = 0;
    for (int32_t s = loop.checker.nFirstStream; s < loop.checker.nEndStream; ++s) nSum += loop.Seconds(s).nEs;
    return nSum;
}

TEST(PrbsChecker, CleanLoopSyncsInTheFirstFramesAndCountsEveryBitAfter) {
    for (const O150Reference& ref : kO150References) {
        const int32_t nPattern = CodeOf(ref);
        struct {
            PrbsTimeslots ts;
            int32_t nStreams;
            uint64_t nBitsPerFrame;
        } cases[] = {{{1, 31}, 8, 248}, {{0, 31}, 8, 256}, {{1, 24}, 8, 192}};
        for (auto& c : cases) {
            const bool b11 = nPattern == kPrbsPattern11;
            const int32_t nStreams = b11 ? (c.ts.nLastTs - c.ts.nFirstTs + 1) * kLiCount : c.nStreams;
            Loop loop(nPattern, c.ts);
            loop.Fill();
            loop.Check(kFrameBytes * 16);   // sync needs four bytes of history and eight bytes predicted right
            DemoPrbsCheck(&loop.checker, loop.buf.data() + kFrameBytes * 16, kBufferBytes - kFrameBytes * 16);
            ASSERT_EQ(nStreams, loop.checker.nEndStream - loop.checker.nFirstStream) << ref.pszAnswer;
            for (int32_t s = loop.checker.nFirstStream; s < loop.checker.nEndStream; ++s) {
                ASSERT_EQ(1, loop.Stream(s).bInSync) << ref.pszAnswer << " stream " << s;
            }
            DemoPrbsCheckerClear(&loop.checker);
            loop.Run(20);
            for (int32_t s = loop.checker.nFirstStream; s < loop.checker.nEndStream; ++s) {
                const PrbsStream& stream = loop.Stream(s);
                EXPECT_EQ(1, stream.bInSync) << ref.pszAnswer << " stream " << s;
                EXPECT_EQ(20u * kBufferFrames * (b11 ? 8 : c.nBitsPerFrame), stream.nBits) << ref.pszAnswer << " stream " << s;
            }
            EXPECT_EQ(0u, Sum(loop, &PrbsStream::nBitErrors)) << ref.pszAnswer;
            EXPECT_EQ(0u, Sum(loop, &PrbsStream::nSyncLosses)) << ref.pszAnswer;
            EXPECT_EQ(0u, SumEs(loop)) << ref.pszAnswer;
            // QRSS has no byte recurrence: its streams are always checked through the register.
            EXPECT_EQ(ref.bZeroLimit14 ? nStreams : 0, loop.checker.nUntrusted) << ref.pszAnswer;
        }
    }
}

// Reads that return a few frames (fewer than the 11 the checker looks back) keep the stream whole.
TEST(PrbsChecker, BuffersOfAnyFrameCountKeepTheStreamWhole) {
    for (const O150Reference& ref : kO150References) {
        Loop loop(CodeOf(ref));
        loop.Run(2);
        DemoPrbsCheckerClear(&loop.checker);
        for (int32_t nBuffer = 0; nBuffer < 4; ++nBuffer) {
            loop.Fill();
            int32_t nAt = 0;
            for (int32_t nFrames : {1, 3, 10, 11, 12, 2, 89}) {
                DemoPrbsCheck(&loop.checker, loop.buf.data() + nAt * kFrameBytes, nFrames * kFrameBytes);
                nAt += nFrames;
            }
            ASSERT_EQ(kBufferFrames, nAt);
        }
        EXPECT_EQ(0u, Sum(loop, &PrbsStream::nBitErrors)) << ref.pszAnswer;
        EXPECT_EQ(0u, Sum(loop, &PrbsStream::nSyncLosses)) << ref.pszAnswer;
        EXPECT_EQ(4u * kBufferFrames * static_cast<uint64_t>(loop.checker.nBitsPerFrame) *
                      static_cast<uint64_t>(loop.checker.nEndStream - loop.checker.nFirstStream),
                  Sum(loop, &PrbsStream::nBits))
            << ref.pszAnswer;
    }
}

// Flipped bits count one error each on their own stream, so many bits in one byte count as many
// errors; a byte of a timeslot without data (TS 0 of framed E1) is not checked.
TEST(PrbsChecker, FlippedBitsAreErrorsOnTheirStreamOnlyEachBitCounted) {
    // Offsets in the buffer: Li 1 TS 2 of the first frame, Li 7 TS 31 of the last (its error reaches into
    // the next buffer's prediction), Li 0 TS 1 of frame 5, Li 3 TS 0.
    struct {
        const char* pszAnswer;
        int32_t nOffset;
        uint8_t nMask;
        int32_t nStream;   // -1: none
        uint64_t nErrors;
    } cases[] = {{"15", 17, 0x01, 1, 1},   {"15", kBufferBytes - 1, 0x80, 7, 1}, {"15", 5 * kFrameBytes + 8, 0x10, 0, 1},
                 {"15", 17, 0x41, 1, 2},   {"15", 17, 0xFF, 1, 8},               {"15", 3, 0xFF, -1, 0},
                 {"11", 17, 0x01, 17, 1},  {"11", kBufferBytes - 1, 0x80, 255, 1}, {"11", 17, 0x81, 17, 2},
                 {"11", 17, 0xFF, 17, 8},  {"11", 3, 0x01, -1, 0},
                 {"20", 17, 0x01, 1, 1},   {"20", 17, 0xFF, 1, 8},  {"23", 17, 0x24, 1, 2},
                 {"QRSS", 17, 0x01, 1, 1}, {"QRSS", 17, 0xFF, 1, 8}, {"1in8", 17, 0x41, 1, 2},
                 {"1in8", 17, 0xFF, 1, 8}, {"3in24", 17, 0x03, 1, 2}, {"3in24", 17, 0xFF, 1, 8}};
    for (auto& c : cases) {
        Loop loop(DemoPrbsPatternFromAnswer(c.pszAnswer));
        loop.Run(2);
        DemoPrbsCheckerClear(&loop.checker);
        loop.Fill();
        loop.buf[static_cast<size_t>(c.nOffset)] ^= c.nMask;
        loop.Check();
        loop.Run(3);
        for (int32_t s = loop.checker.nFirstStream; s < loop.checker.nEndStream; ++s) {
            const PrbsStream& stream = loop.Stream(s);
            const std::string where = std::string(c.pszAnswer) + " offset " + std::to_string(c.nOffset) + " stream " + std::to_string(s);
            EXPECT_EQ(s == c.nStream ? c.nErrors : 0u, stream.nBitErrors) << where;
            EXPECT_EQ(s == c.nStream ? 1u : 0u, loop.Seconds(s).nEs) << where;
            EXPECT_EQ(0u, loop.Seconds(s).nSes) << where;
            EXPECT_EQ(0u, stream.nSyncLosses) << where;
            EXPECT_EQ(1, stream.bInSync) << where;
        }
        if (std::string(c.pszAnswer) != "QRSS") {
            EXPECT_EQ(0, loop.checker.nUntrusted) << "clean again after the error";
        }
    }
}

TEST(PrbsChecker, LostFramesCostOneSyncLossPerStreamAndSyncComesBack) {
    for (const char* pszAnswer : {"15", "11", "20", "23", "QRSS"}) {
        Loop loop(DemoPrbsPatternFromAnswer(pszAnswer));
        loop.Run(2);
        DemoPrbsCheckerClear(&loop.checker);
        loop.Fill();
        // Three frames go missing: the checker sees the buffer from its fourth frame on.
        DemoPrbsCheck(&loop.checker, loop.buf.data() + 3 * kFrameBytes, kBufferBytes - 3 * kFrameBytes);
        loop.Run(3);
        for (int32_t s = loop.checker.nFirstStream; s < loop.checker.nEndStream; ++s) {
            const PrbsStream& stream = loop.Stream(s);
            EXPECT_EQ(1u, stream.nSyncLosses) << pszAnswer << " stream " << s;
            EXPECT_EQ(1, stream.bInSync) << pszAnswer << " stream " << s;
            EXPECT_GE(stream.nBitErrors, 8u) << pszAnswer << " stream " << s;
            EXPECT_EQ(1u, loop.Seconds(s).nSes) << pszAnswer << " stream " << s;
        }
    }
}

// Frames the frame reference names as lost move every stream on by the bits they carried: the frames
// after the gap check clean, only the frames checked count (bits, seconds), and a bit flipped after the
// gap is still an error. Gaps shorter and longer than the 11 frames pattern 11 looks back, and of more
// than a buffer.
TEST(PrbsChecker, FramesNamedLostAreSkippedWithoutErrorsOrSyncLoss) {
    constexpr int32_t kFlipOffset = 17;   // Li 1 TS 2 of the first frame after the gap
    const auto pChecker = std::make_unique<PrbsChecker>();
    PrbsChecker& checker = *pChecker;
    for (const char* pszAnswer : {"15", "11", "20", "23", "QRSS", "1in8", "3in24"}) {
        const int32_t nPattern = DemoPrbsPatternFromAnswer(pszAnswer);
        for (const PrbsTimeslots ts : {PrbsTimeslots{1, 31}, PrbsTimeslots{1, 24}}) {
            const std::vector<uint8_t> sent = Generate(nPattern, ts, 16);
            for (const uint64_t nLost : {1ull, 3ull, 11ull, 12ull, 128ull, 1000ull}) {
                for (const bool bFlip : {false, true}) {
                    const std::string where = std::string(pszAnswer) + " TS " + std::to_string(ts.nLastTs) +
                                              " lost " + std::to_string(nLost) + (bFlip ? " flipped" : "");
                    DemoPrbsCheckerStart(&checker, nPattern, ts);
                    DemoPrbsCheck(&checker, sent.data(), 2 * kBufferBytes);
                    DemoPrbsCheckerClear(&checker);
                    DemoPrbsCheck(&checker, sent.data() + 2 * kBufferBytes, kBufferBytes);
                    DemoPrbsSkipFrames(&checker, nLost);
                    std::vector<uint8_t> after(sent.begin() + static_cast<long>(3 * kBufferBytes + nLost * kFrameBytes),
                                               sent.begin() + static_cast<long>(6 * kBufferBytes + nLost * kFrameBytes));
                    if (bFlip) after[kFlipOffset] ^= 0x01;
                    for (size_t n = 0; n < after.size(); n += kBufferBytes) DemoPrbsCheck(&checker, after.data() + n, kBufferBytes);
                    DemoPrbsSettle(&checker);
                    const int32_t nFlipStream = DemoPrbsStreamAt(*checker.pDef, ts, kFlipOffset);
                    EXPECT_EQ(4u * kBufferFrames, checker.nFrames) << where;
                    for (int32_t s = checker.nFirstStream; s < checker.nEndStream; ++s) {
                        const PrbsStream& stream = checker.streams[s];
                        const bool bErrored = bFlip && s == nFlipStream;
                        ASSERT_EQ(bErrored ? 1u : 0u, stream.nBitErrors) << where << " stream " << s;
                        ASSERT_EQ(0u, stream.nSyncLosses) << where << " stream " << s;
                        ASSERT_EQ(1, stream.bInSync) << where << " stream " << s;
                        ASSERT_EQ(4u * kBufferFrames * static_cast<uint64_t>(checker.nBitsPerFrame), stream.nBits)
                            << where << " stream " << s;
                        const G821Figures seconds = DemoPrbsStreamSeconds(checker, s);
                        ASSERT_EQ(bErrored ? 1u : 0u, seconds.nEs) << where << " stream " << s;
                        ASSERT_EQ(0u, seconds.nSes) << where << " stream " << s;
                    }
                }
            }
        }
    }
}

// A late sender: the board sends idle frames (every byte 0xFF) and the pattern goes on after them where it
// stopped. The patterns per Li pass over them, counted; with frames named lost before, some of which were
// idle fill (the pattern moved on by fewer frames than were lost), the first frame after the gap takes up
// each stream's phase. No bit error, no sync loss; the idle frames are no checked frames.
TEST(PrbsChecker, IdleFillIsPassedOverAlsoAmongFramesNamedLost) {
    const auto pChecker = std::make_unique<PrbsChecker>();
    PrbsChecker& checker = *pChecker;
    for (const char* pszAnswer : {"15", "20", "23", "QRSS", "1in8", "3in24"}) {
        const int32_t nPattern = DemoPrbsPatternFromAnswer(pszAnswer);
        const PrbsTimeslots ts{1, 31};
        const std::vector<uint8_t> sent = Generate(nPattern, ts, 8);
        // Lost: nLost frames, of which the first nPatternLost were the pattern and the rest idle; then
        // nIdleAfter idle frames come in before the pattern resumes.
        for (const auto& c : {std::array<int32_t, 3>{0, 0, 40}, std::array<int32_t, 3>{100, 60, 40},
                              std::array<int32_t, 3>{100, 0, 7}, std::array<int32_t, 3>{50, 50, 0}}) {
            const int32_t nLost = c[0];
            const int32_t nPatternLost = c[1];
            const int32_t nIdleAfter = c[2];
            const std::string where = std::string(pszAnswer) + " lost " + std::to_string(nLost) + " of which pattern " +
                                      std::to_string(nPatternLost) + ", idle after " + std::to_string(nIdleAfter);
            DemoPrbsCheckerStart(&checker, nPattern, ts);
            DemoPrbsCheck(&checker, sent.data(), 2 * kBufferBytes);
            DemoPrbsCheckerClear(&checker);
            // Half a buffer of pattern, then the idle frames that came in, in the same buffer.
            std::vector<uint8_t> buf(sent.begin() + 2 * kBufferBytes, sent.begin() + 2 * kBufferBytes + kBufferBytes / 2);
            DemoPrbsCheck(&checker, buf.data(), static_cast<int32_t>(buf.size()));
            if (nLost > 0) DemoPrbsSkipFrames(&checker, static_cast<uint64_t>(nLost));
            const size_t cbIdle = static_cast<size_t>(nIdleAfter) * kFrameBytes;
            const size_t nResume = 2 * kBufferBytes + kBufferBytes / 2 + static_cast<size_t>(nPatternLost) * kFrameBytes;
            std::vector<uint8_t> after(cbIdle + 3 * kBufferBytes, 0xFF);
            std::memcpy(after.data() + cbIdle, sent.data() + nResume, 3 * kBufferBytes);
            for (size_t n = 0; n < after.size(); n += kBufferBytes) {
                DemoPrbsCheck(&checker, after.data() + n, static_cast<int32_t>(std::min<size_t>(kBufferBytes, after.size() - n)));
            }
            DemoPrbsSettle(&checker);
            EXPECT_EQ(static_cast<uint64_t>(nIdleAfter), checker.nIdleFrames) << where;
            EXPECT_EQ(kBufferFrames / 2 + 3u * kBufferFrames, checker.nFrames) << where;
            for (int32_t s = checker.nFirstStream; s < checker.nEndStream; ++s) {
                const PrbsStream& stream = checker.streams[s];
                ASSERT_EQ(0u, stream.nBitErrors) << where << " stream " << s;
                ASSERT_EQ(0u, stream.nSyncLosses) << where << " stream " << s;
                ASSERT_EQ(1, stream.bInSync) << where << " stream " << s;
                ASSERT_EQ(checker.nFrames * static_cast<uint64_t>(checker.nBitsPerFrame), stream.nBits) << where << " stream " << s;
            }
        }
    }
}

TEST(PrbsChecker, IdleZeroAndForeignDataNeverSync) {
    std::vector<uint8_t> random(kBufferBytes);
    uint32_t x = 12345;
    for (uint8_t& b : random) {
        x = x * 1664525u + 1013904223u;
        b = static_cast<uint8_t>(x >> 24);
    }
    for (const O150Reference& ref : kO150References) {
        for (int nFill : {0xFF, 0x00, -1}) {
            Loop loop(CodeOf(ref));
            if (nFill >= 0) {
                std::memset(loop.buf.data(), nFill, loop.buf.size());
            } else {
                loop.buf = random;
            }
            for (int n = 0; n < 4; ++n) loop.Check();
            for (int32_t s = loop.checker.nFirstStream; s < loop.checker.nEndStream; ++s) {
                ASSERT_EQ(0, loop.Stream(s).bInSync) << ref.pszAnswer << " fill " << nFill << " stream " << s;
            }
            EXPECT_EQ(0u, Sum(loop, &PrbsStream::nBits));
        }
    }
}

// Pattern 11: 64 bits of one position are 1e-3 of its second (64000 bits).
TEST(PrbsChecker, BitErrorRatioOfOnePerThousandInASecondIsSeverelyErrored) {
    for (int nErrors : {63, 64}) {
        Loop loop(kPrbsPattern11);
        loop.Run(2);
        DemoPrbsCheckerClear(&loop.checker);
        for (int nBuffer = 0; nBuffer < 62; ++nBuffer) {   // 7936 frames: within the first second
            loop.Fill();
            for (int f = 0; f < kBufferFrames; f += 2) {
                const int nIndex = nBuffer * kBufferFrames / 2 + f / 2;
                if (nIndex < nErrors) loop.buf[static_cast<size_t>(f * kFrameBytes + 11)] ^= 0x04;
            }
            loop.Check();
        }
        const PrbsStream& stream = loop.Stream(11);
        EXPECT_EQ(static_cast<uint64_t>(nErrors), stream.nBitErrors);
        EXPECT_EQ(1u, loop.Seconds(11).nEs);
        EXPECT_EQ(nErrors >= 64 ? 1u : 0u, loop.Seconds(11).nSes) << nErrors;
        EXPECT_EQ(0u, stream.nSyncLosses);
    }
}

// Errors in two seconds: two errored seconds; clear starts the seconds and counters again.
TEST(PrbsChecker, ErroredSecondsFollowTheFrameCountAndClearStartsOver) {
    Loop loop(kPrbsPattern15);
    loop.Run(2);
    DemoPrbsCheckerClear(&loop.checker);
    for (int nBuffer = 0; nBuffer < 126; ++nBuffer) {   // 16128 frames: seconds 0, 1 and 2
        loop.Fill();
        if (nBuffer == 1 || nBuffer == 2 || nBuffer == 70) loop.buf[8] ^= 0x01;
        loop.Check();
    }
    EXPECT_EQ(3u, loop.Stream(0).nBitErrors);
    EXPECT_EQ(2u, loop.Seconds(0).nEs);
    EXPECT_EQ(3u, loop.Seconds(0).nSeconds) << "two whole seconds and the one under way";
    EXPECT_EQ(1u, loop.Seconds(0).nEfs);
    EXPECT_EQ(16128u * 248u, loop.Stream(0).nBits);
    DemoPrbsCheckerClear(&loop.checker);
    EXPECT_EQ(0u, loop.Stream(0).nBits);
    EXPECT_EQ(0u, loop.Seconds(0).nEs);
    EXPECT_EQ(0u, loop.Seconds(0).nSeconds);
    loop.Run(1);
    EXPECT_EQ(128u * 248u, loop.Stream(0).nBits);
}

// Flips each data bit of one Li with chance dBer, from a seeded generator of the test's own; returns the
// bits flipped.
uint64_t FlipAtRandom(std::vector<uint8_t>* pBuf, int32_t nLi, PrbsTimeslots ts, double dBer, std::mt19937_64* pRng,
                      int32_t nFrames = kBufferFrames) {
    std::geometric_distribution<uint64_t> gap(dBer);
    const uint64_t nBitsPerFrame = static_cast<uint64_t>(ts.nLastTs - ts.nFirstTs + 1) * 8;
    const uint64_t nBits = nBitsPerFrame * static_cast<uint64_t>(nFrames);
    uint64_t nFlipped = 0;
    for (uint64_t nAt = gap(*pRng); nAt < nBits; nAt += 1 + gap(*pRng)) {
        const uint64_t nFrame = nAt / nBitsPerFrame;
        const uint64_t nInFrame = nAt % nBitsPerFrame;
        const size_t nIndex = nFrame * kFrameBytes + static_cast<size_t>(ts.nFirstTs + static_cast<int32_t>(nInFrame / 8)) * kLiCount +
                              static_cast<size_t>(nLi);
        (*pBuf)[nIndex] ^= static_cast<uint8_t>(0x80u >> (nInFrame % 8));
        ++nFlipped;
    }
    return nFlipped;
}

// Random bit errors below the O.150 loss ratio of 0.2: no sync loss, every flipped bit counted once,
// the measured ratio the one put in; the other Li clean.
TEST(PrbsChecker, RandomErrorsBelowAFifthAreCountedBitForBitWithoutLosingSync) {
    struct {
        double dBer;
        int32_t nBuffers;
    } cases[] = {{1e-6, 640}, {1e-4, 64}, {1e-2, 16}, {0.1, 16}, {0.15, 16}};
    for (const char* pszAnswer : {"15", "23", "QRSS", "3in24"}) {
        for (const auto& c : cases) {
            std::mt19937_64 rng(150);
            Loop loop(DemoPrbsPatternFromAnswer(pszAnswer));
            loop.Run(2);
            DemoPrbsCheckerClear(&loop.checker);
            uint64_t nFlipped = 0;
            for (int32_t n = 0; n < c.nBuffers; ++n) {
                loop.Fill();
                nFlipped += FlipAtRandom(&loop.buf, 2, loop.checker.ts, c.dBer, &rng);
                loop.Check();
            }
            loop.Run(1);
            const PrbsStream& stream = loop.Stream(2);
            const std::string where = std::string(pszAnswer) + " BER " + std::to_string(c.dBer);
            EXPECT_EQ(0u, stream.nSyncLosses) << where;
            EXPECT_EQ(1, stream.bInSync) << where;
            EXPECT_EQ(nFlipped, stream.nBitErrors) << where;
            const double dMeasured = static_cast<double>(stream.nBitErrors) / static_cast<double>(stream.nBits);
            const double dPutIn = static_cast<double>(nFlipped) / static_cast<double>(stream.nBits);
            EXPECT_NEAR(dPutIn, dMeasured, 0.1 * dPutIn) << where;
            if (c.dBer >= 1e-4) {
                EXPECT_NEAR(c.dBer, dMeasured, 0.1 * c.dBer) << where;
            }
            EXPECT_EQ(nFlipped, Sum(loop, &PrbsStream::nBitErrors)) << where << ": errors on another Li";
        }
    }
}

// One second of frames: 62 buffers and half a buffer, with the bits of one Li flipped at dBer (0: none).
void RunSecond(Loop* pLoop, int32_t nLi, double dBer, std::mt19937_64* pRng) {
    for (int32_t n = 0; n <= kPrbsFramesPerSecond / kBufferFrames; ++n) {
        const int32_t nFrames = n < kPrbsFramesPerSecond / kBufferFrames ? kBufferFrames : kPrbsFramesPerSecond % kBufferFrames;
        DemoPrbsFill(&pLoop->gen, pLoop->buf.data(), nFrames * kFrameBytes);
        if (dBer > 0) FlipAtRandom(&pLoop->buf, nLi, pLoop->checker.ts, dBer, pRng, nFrames);
        DemoPrbsCheck(&pLoop->checker, pLoop->buf.data(), nFrames * kFrameBytes);
    }
}

void ExpectSeconds(const G821Figures& want, const G821Figures& got, const std::string& where) {
    EXPECT_EQ(want.nSeconds, got.nSeconds) << where;
    EXPECT_EQ(want.nAvailable, got.nAvailable) << where;
    EXPECT_EQ(want.nUnavailable, got.nUnavailable) << where;
    EXPECT_EQ(want.nEs, got.nEs) << where;
    EXPECT_EQ(want.nSes, got.nSes) << where;
    EXPECT_EQ(want.nEfs, got.nEfs) << where;
}

// Eleven seconds at a bit error ratio of 0.3 on one Li: sync is lost (a fifth of a second's bits in
// error), the stream hunts (severely errored seconds) and those seconds are unavailable; sync comes back
// in the first second without errors, which is severely errored too (it hunted there). The figures are
// those of the second G.821 counter over the seconds as they went by, the other Li clean throughout.
TEST(PrbsChecker, BitErrorRatioOfThreeTenthsLosesSyncAndTheSecondsAreUnavailable) {
    std::mt19937_64 rng(821);
    Loop loop(kPrbsPattern15);
    loop.Run(1);
    DemoPrbsCheckerClear(&loop.checker);
    const std::string seconds = "..SSSSSSSSSSSS.............";
    for (size_t i = 0; i < seconds.size(); ++i) RunSecond(&loop, 2, i >= 2 && i < 13 ? 0.3 : 0.0, &rng);
    const PrbsStream& stream = loop.Stream(2);
    EXPECT_GE(stream.nSyncLosses, 1u);
    EXPECT_EQ(1, stream.bInSync) << "sync back after the errors";
    const G821Figures want = ReferenceFigures(seconds);
    EXPECT_EQ(12u, want.nUnavailable);
    ExpectSeconds(want, loop.Seconds(2), seconds);
    for (int32_t nLi : {0, 1, 3, 7}) ExpectSeconds(ReferenceFigures(std::string(seconds.size(), '.')), loop.Seconds(nLi), "clean Li");
}

// 1e-3 of the data bits flipped over 20 buffers: about as many flips as asked for, only in data
// timeslots, each counted against its stream, and the checker finds every one of them.
TEST(PrbsInserter, ErrorsAtARateAreCountedPerStreamAndFoundByTheChecker) {
    for (const char* pszAnswer : {"15", "11"}) {
        const int32_t nPattern = DemoPrbsPatternFromAnswer(pszAnswer);
        Loop loop(nPattern);
        loop.Run(2);
        DemoPrbsCheckerClear(&loop.checker);
        PrbsInserter inserter;
        DemoPrbsInserterStart(&inserter, 3, 7);
        std::vector<uint64_t> inserted(kPrbsMaxStreams);
        for (int32_t n = 0; n < 20; ++n) {
            loop.Fill();
            std::vector<uint8_t> clean(loop.buf);
            DemoPrbsInsertErrors(&inserter, *DemoPrbsPatternDef(nPattern), loop.checker.ts, loop.buf.data(), kBufferBytes, inserted.data());
            for (size_t i = 0; i < clean.size(); ++i) {
                if (clean[i] != loop.buf[i]) {
                    ASSERT_NE(0u, (i % kFrameBytes) / kLiCount) << "TS 0 holds no data";
                }
            }
            loop.Check();
        }
        loop.Run(1);
        uint64_t nTotal = 0;
        for (int32_t s = loop.checker.nFirstStream; s < loop.checker.nEndStream; ++s) {
            EXPECT_EQ(inserted[static_cast<size_t>(s)], loop.Stream(s).nBitErrors) << pszAnswer << " stream " << s;
            EXPECT_EQ(0u, loop.Stream(s).nSyncLosses) << pszAnswer << " stream " << s;
            nTotal += inserted[static_cast<size_t>(s)];
        }
        const double dBits = 20.0 * kBufferFrames * 248 * 8;
        EXPECT_NEAR(1e-3 * dBits, static_cast<double>(nTotal), 1e-4 * dBits) << pszAnswer;
    }
}

}  // namespace

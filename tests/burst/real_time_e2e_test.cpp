// The data path at every notification value: the receiver keeps up with what the board delivers.
// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdint>
#include <string>
#include "support/e2e.h"

namespace {

constexpr size_t kFrame = 256;

bool IsIdleFrame(const std::string& data, size_t nOffset) {
    return std::all_of(data.begin() + static_cast<std::ptrdiff_t>(nOffset),
                       data.begin() + static_cast<std::ptrdiff_t>(nOffset + kFrame), [](char c) { return c == '\xFF'; });
}

constexpr size_t kBufferFrames = 128;

bool IsZeroFrame(const std::string& data, size_t nOffset) {
    return std::all_of(data.begin() + static_cast<std::ptrdiff_t>(nOffset),
                       data.begin() + static_cast<std::ptrdiff_t>(nOffset + kFrame), [](char c) { return c == '\0'; });
}

// Where the pattern begins in a record: after the idle frames that came before the sender's first
// buffer, and after the one buffer of zeros the sender may have sent before its gamma fill began ('g'
// starts the fill and the check one after the other, and the sender's step can fall in between). Only
// at the start, and at most one whole buffer: zeros anywhere else are breaks.
size_t PatternStart(const std::string& data) {
    size_t n = 0;
    while (n + kFrame <= data.size() && IsIdleFrame(data, n)) n += kFrame;
    size_t nZeros = 0;
    while (nZeros < kBufferFrames && n + (nZeros + 1) * kFrame <= data.size() && IsZeroFrame(data, n + nZeros * kFrame)) {
        ++nZeros;
    }
    return nZeros == kBufferFrames ? n + nZeros * kFrame : n;
}

// Frames of the record from the pattern's first frame on that do not follow the gamma rule (every byte
// one more than in the frame before), idle frames left out.
size_t GammaBreaks(const std::string& data) {
    size_t nBreaks = 0;
    for (size_t n = PatternStart(data) + kFrame; n + kFrame <= data.size(); n += kFrame) {
        if (IsIdleFrame(data, n - kFrame) || IsIdleFrame(data, n)) continue;
        for (size_t i = 0; i < kFrame; ++i) {
            if (static_cast<uint8_t>(data[n + i]) != static_cast<uint8_t>(data[n - kFrame + i] + 1)) {
                ++nBreaks;
                break;
            }
        }
    }
    return nBreaks;
}

// The text with every whole line equal to szLine taken out.
std::string WithoutLine(const std::string& text, const std::string& szLine) {
    std::string kept;
    size_t nAt = 0;
    while (nAt < text.size()) {
        const size_t nEnd = std::min(text.find('\n', nAt), text.size() - 1) + 1;
        if (text.compare(nAt, nEnd - nAt, szLine) != 0) kept.append(text, nAt, nEnd - nAt);
        nAt = nEnd;
    }
    return kept;
}

// The judge of the record itself: the start it may skip, and every break after it.
TEST(BurstRealTimeE2e, RecordIsJudgedFromThePatternsFirstFrame) {
    const auto frames = [](const std::string& kinds) {
        // i idle, z zeros, g the next frame of the gamma count, x a frame off the count.
        std::string data;
        uint8_t nNext = 7;
        for (char kind : kinds) {
            if (kind == 'i') data.append(kFrame, '\xFF');
            if (kind == 'z') data.append(kFrame, '\0');
            if (kind == 'g' || kind == 'x') data.append(kFrame, static_cast<char>(kind == 'g' ? nNext++ : 0x55));
        }
        return data;
    };
    const std::string zeroBuffer(kBufferFrames, 'z');
    struct {
        std::string kinds;
        size_t nBreaks;
    } cases[] = {
        {"iiiggggg", 0},                              // idle fill, then the pattern
        {"ii" + zeroBuffer + "gggg", 0},              // and the buffer sent before the fill began
        {zeroBuffer + "gggg", 0},
        {"ii" + zeroBuffer.substr(1) + "gggg", 127},  // fewer zeros than a buffer are no such buffer
        {"ii" + zeroBuffer + "z" + "gggg", 1},        // nor more: the one beyond breaks
        {"iigg" + zeroBuffer + "gg", 129},            // nor zeros after the pattern began
        {"iiggxggg", 2},                              // any other break counts
        {"iigggigg", 0},                              // idle fill in the middle (a late sender) is left out
    };
    for (const auto& c : cases) EXPECT_EQ(c.nBreaks, GammaBreaks(frames(c.kinds))) << c.kinds.size() << " frames";
}

// Above 16 transfers per receive event a read of one buffer per event cannot keep up: the receiver
// reads what is waiting. At every value the help offers, gamma reads all zeros, no frame is lost and
// the record follows the pattern without a break. The last value is the board's own from the start (not
// set by 'N'): the receiver reads it when it opens the Burst device (before: every other event read
// nothing, the ring overran and nearly every buffer reported frames lost).
TEST(BurstRealTimeE2e, EveryNotificationValueKeepsTheGammaRecordWhole) {
    const std::string zeroRows = kE2eGammaZeroRows;
    const struct {
        const char* pszNotify;
        const char* pszScenario;
    } cases[] = {{"1", ""}, {"17", ""}, {"24", ""}, {"32", ""}, {"board's 32", "attr burst 10 32\n"}};
    for (const auto& c : cases) {
        const char* pszNotify = c.pszNotify;
        const std::string setNotify = c.pszScenario[0] == '\0' ? std::string("N") + pszNotify + "\\r" : "";
        E2eOptions options;
        options.args = {"/TU", "/Z" + setNotify + "eRrecv.bin\\r-1\\rg\\w2000;G\\w2000;uzaq"};
        options.scenario = c.pszScenario;
        options.nTimeoutMs = 120000;
        const E2eResult run = RunProgram(options);
        EXPECT_EQ(0, run.nExitStatus) << pszNotify;
        ExpectNoSanitizerReport(run);
        // At N = 1 a receive event comes every millisecond; one whose frames a late thread's read of the
        // event before took already finds nothing, and its line may fall among the report's rows.
        const std::string out = WithoutLine(run.out, "DemoBurstReceiver[0] Buffer contains no data, empty\n");
        const size_t nReport = out.rfind("(Condensed Form):\n");
        ASSERT_NE(std::string::npos, nReport) << pszNotify << run.out;
        EXPECT_EQ(0u, out.compare(nReport + 18, zeroRows.size(), zeroRows)) << pszNotify << out.substr(nReport);
        EXPECT_EQ(0u, CountOccurrences(run.out, "frames lost before frame ID")) << pszNotify;
        EXPECT_NE(std::string::npos, run.out.find(" OUErrors:\t0,\n")) << pszNotify << ": receive overruns";
        const std::string record = ReadFileText(run.dir + "/recv.bin");
        EXPECT_GT(record.size(), 100u * 32768) << pszNotify;   // 4 s at 62.5 buffers/s
        EXPECT_EQ(0u, GammaBreaks(record)) << pszNotify;
    }
}

}  // namespace

// Soak: the program on the virtual board with both directions, the gamma test and a receive file running
// for a minute while the statistics, report, verbose, loop and clear keys are pressed over and over.
// Afterwards: no sanitizer report, no gamma error, no frame reference complaint, and a receive file that
// holds every frame received, in order.
// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>
#include "support/e2e.h"
#include "support/e2e_session.h"

namespace {

constexpr int kDefaultSoakSeconds = 60;
constexpr size_t kFrameBytes = 256;
const std::string kVerboseLine = "BurstReceiver[0][0] (len=";

// VORN_SOAK_SECONDS shortens or lengthens a run by hand; the suite runs the default.
int SoakSeconds() {
    const char* pszSeconds = std::getenv("VORN_SOAK_SECONDS");
    const int nSeconds = pszSeconds != nullptr ? std::atoi(pszSeconds) : 0;
    return nSeconds > 0 ? nSeconds : kDefaultSoakSeconds;
}

// The keys pressed over and over, each with the text that shows its command has run (counted: the
// commands run on the console thread one after another, and no other thread prints these texts).
struct SoakKey {
    char key;
    const char* pszDone;
};
constexpr SoakKey kSoakKeys[] = {
    {'t', "Key 't' pressed\n"},
    {'z', " TriggerCount:\t"},
    {'Z', " TriggerCount:\t"},
    {'v', " for Burst Receiver[0] Thread\n"},
    {'L', "Setting loop file sends "},
    {'V', "Setting verbose setting to "},
    {'G', "Gamma Test Results are now reset to zero\n"},
};

// A verbose receive line: its length and the low word of its frame reference id (the last frame's).
struct BufferLine {
    uint32_t cbLength = 0;
    uint32_t nId = 0;
};

bool ParseBufferLine(const std::string& out, size_t pos, BufferLine* pLine) {
    unsigned int cbLength = 0;
    unsigned int nId = 0;
    if (std::sscanf(out.c_str() + pos + kVerboseLine.size(), "%u) ID:%x", &cbLength, &nId) != 2) return false;
    pLine->cbLength = cbLength;
    pLine->nId = nId;
    return true;
}

// Adds one to every byte of a word, without carries between the bytes.
uint64_t AddOnePerByte(uint64_t nWord) {
    constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    return ((nWord & kLow7) + kOnes) ^ (nWord & ~kLow7);
}

// What the receive file holds: idle frames (all 0xFF) until the gamma sender starts, then the gamma
// pattern without a break: every position one above the frame before.
struct RecordCheck {
    uint64_t nFrames = 0;
    uint64_t nIdleFrames = 0;
    uint64_t nFirstBreak = UINT64_MAX;   // frame index of the first frame that does not follow on
    bool bGammaStartsFresh = false;      // the first gamma frame is 01 02 ... FF 00
};

RecordCheck CheckRecord(const std::string& path) {
    RecordCheck check;
    std::ifstream file(path, std::ios::binary);
    constexpr size_t kWords = kFrameBytes / sizeof(uint64_t);
    uint64_t prev[kWords] = {};
    uint64_t frame[kWords] = {};
    bool bGamma = false;
    std::vector<char> chunk(4096 * kFrameBytes);
    while (file) {
        file.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        const size_t cbGot = static_cast<size_t>(file.gcount());
        for (size_t nOffset = 0; nOffset + kFrameBytes <= cbGot; nOffset += kFrameBytes, ++check.nFrames) {
            std::memcpy(frame, chunk.data() + nOffset, kFrameBytes);
            if (!bGamma) {
                bool bIdle = true;
                for (uint64_t nWord : frame) bIdle = bIdle && nWord == ~uint64_t{0};
                if (bIdle) {
                    ++check.nIdleFrames;
                    continue;
                }
                bGamma = true;
                const auto* pBytes = reinterpret_cast<const uint8_t*>(frame);
                check.bGammaStartsFresh = true;
                for (size_t i = 0; i < kFrameBytes; ++i) {
                    check.bGammaStartsFresh = check.bGammaStartsFresh && pBytes[i] == static_cast<uint8_t>(i + 1);
                }
            } else if (check.nFirstBreak == UINT64_MAX) {
                for (size_t w = 0; w < kWords; ++w) {
                    if (frame[w] != AddOnePerByte(prev[w])) check.nFirstBreak = check.nFrames;
                }
            }
            std::memcpy(prev, frame, kFrameBytes);
        }
        if (cbGot % kFrameBytes != 0) check.nFirstBreak = std::min(check.nFirstBreak, check.nFrames);
    }
    return check;
}

// The condensed report after pos: eight rows of zeros and both liveness lines saying OK. Lines of other
// threads may come between the rows, never inside one.
void ExpectCondensedAllZero(const std::string& out, size_t pos) {
    for (int nRow = 0; nRow < 256; nRow += 32) {
        char szLabel[16];
        std::snprintf(szLabel, sizeof(szLabel), "TS[%.3d] ", nRow);
        const size_t nAt = out.find(szLabel, pos);
        ASSERT_NE(std::string::npos, nAt) << szLabel;
        EXPECT_EQ(std::string(szLabel) + "  0000 0000  0000 0000  0000 0000  0000 0000\n", out.substr(nAt, 52 + 1))
            << "gamma errors in the condensed row";
        pos = nAt;
    }
    const size_t nEnd = out.find("Burst event counter is", pos);
    ASSERT_NE(std::string::npos, nEnd);
    EXPECT_NE(std::string::npos, out.find("Burst start is receiving data OK\n", pos));
    EXPECT_EQ(0u, out.compare(nEnd, 26, "Burst event counter is OK\n")) << out.substr(nEnd, 60);
}

void ExpectVerboseAllZero(const std::string& out, size_t pos) {
    for (int p = 0; p < 256; ++p) {
        char szLabel[32];
        std::snprintf(szLabel, sizeof(szLabel), "Hwy[0] TS%.3d:  ", p);
        const size_t nAt = out.find(szLabel, pos);
        ASSERT_NE(std::string::npos, nAt) << szLabel;
        EXPECT_EQ(std::string(szLabel) + "0\n", out.substr(nAt, std::strlen(szLabel) + 2)) << "gamma errors";
        pos = nAt;
    }
}

}  // namespace

TEST(Soak, BothDirectionsGammaAndRecordingUnderKeysForAMinute) {
    const int nSoakSeconds = SoakSeconds();
    E2eSession s({"/TU", "/Q"}, "", (nSoakSeconds + 300) * 1000);
    ASSERT_TRUE(s.Wait("Press 'h' for help\n"));
    // The order an operator takes: the device runs first, then recording and the gamma test start.
    ASSERT_TRUE(s.KeysThenWait("e", "Enable g_hPhysDevs.hBurst\n"));
    ASSERT_TRUE(s.KeysThenWait("v", "Setting verbose setting to ON for Burst Receiver[0] Thread\n"));
    ASSERT_TRUE(s.KeysThenWait("Rrecv.bin\r-1\r", "(-1=All) [-1]: -1\n"));
    ASSERT_TRUE(s.KeysThenWait("g", "Gamma Test Results are now reset to zero\n"));
    ASSERT_NE(std::string::npos, s.Out().find("Burst Receiver Hwy[0] Gamma Test Mode is now enabled\n"));

    bool bStats = false;
    bool bRecvVerbose = true;
    size_t nPresses = 0;
    std::minstd_rand random(20240601);
    std::uniform_int_distribution<int> pauseMs(20, 300);
    const auto tStart = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - tStart < std::chrono::seconds(nSoakSeconds)) {
        const SoakKey& k = kSoakKeys[nPresses % std::size(kSoakKeys)];
        ASSERT_TRUE(s.KeysThenWait(std::string(1, k.key), k.pszDone)) << "press " << nPresses;
        if (k.key == 't') bStats = !bStats;
        if (k.key == 'v') bRecvVerbose = !bRecvVerbose;
        ++nPresses;
        // Paces the keys; nothing is waited for here.
        std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs(random)));
    }
    const double dSoakSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - tStart).count();

    // Buffers since the last clear, shown, so that the reports have counted some.
    if (!bRecvVerbose) {
        ASSERT_TRUE(s.KeysThenWait("v", "Setting verbose setting to ON for Burst Receiver[0] Thread\n"));
    }
    ASSERT_TRUE(s.WaitMore(kVerboseLine, 3));
    ASSERT_TRUE(s.KeysThenWait("u", "Burst event counter is"));
    ASSERT_TRUE(s.KeysThenWait("U", "Hwy[0] TS255:  "));
    ASSERT_TRUE(s.WaitMore(kVerboseLine, 2));
    ASSERT_TRUE(s.KeysThenWait("a", "DemoBurstReceiver[0]: Closing file\n"));
    const E2eResult run = s.Finish();

    ExpectNoSanitizerReport(run);
    EXPECT_EQ(0, run.nExitStatus);
    EXPECT_NE(std::string::npos, run.out.find("\nExiting...\n"));
    for (const char* pszBad : {"nFrameRefId", "ERROR(", "Error:", "Error HW", "Error Burst", "Buffer contains",
                               "Invalid"}) {
        const size_t nAt = run.out.find(pszBad);
        EXPECT_EQ(std::string::npos, nAt) << run.out.substr(nAt == std::string::npos ? 0 : nAt, 300);
    }

    // The log is a copy of the console, line for line, however the threads' lines interleave.
    for (const std::string& text : {kVerboseLine, std::string("Burst Recv:: Starts:"), std::string("Key '")}) {
        EXPECT_EQ(CountOccurrences(run.out, text), CountOccurrences(run.log, text)) << text;
    }
    // Receive events counted before 'R' started the receiver are reported once, and never again.
    EXPECT_LE(CountOccurrences(run.out, "Burst receiver event count not equal\n"), 1u);

    const size_t nCondensed = run.out.rfind("Gamma Test Results (Condensed Form):\n");
    ASSERT_NE(std::string::npos, nCondensed);
    ExpectCondensedAllZero(run.out, nCondensed);
    const size_t nVerbose = run.out.rfind("Gamma Test Results (Verbose Form):\n");
    ASSERT_NE(std::string::npos, nVerbose);
    ExpectVerboseAllZero(run.out, nVerbose);

    // Frame reference ids number the frames: the file must hold the first buffer's frames and every
    // frame up to the last id recorded before the file was closed.
    const size_t nFirstLine = run.out.find(kVerboseLine);
    const size_t nClosed = run.out.rfind("DemoBurstReceiver[0]: Closing file\n");
    const size_t nLastLine = run.out.rfind(kVerboseLine, nClosed);
    BufferLine first;
    BufferLine last;
    ASSERT_TRUE(ParseBufferLine(run.out, nFirstLine, &first));
    ASSERT_TRUE(ParseBufferLine(run.out, nLastLine, &last));
    const uint64_t nFramesExpected = uint64_t{last.nId - first.nId} + first.cbLength / kFrameBytes;
    const std::string recordPath = run.dir + "/recv.bin";
    const uint64_t cbRecord = std::filesystem::file_size(recordPath);
    EXPECT_EQ(nFramesExpected * kFrameBytes, cbRecord) << "first id " << first.nId << ", last id " << last.nId;

    const RecordCheck check = CheckRecord(recordPath);
    EXPECT_TRUE(check.bGammaStartsFresh) << "the first gamma frame is 01 02 ... FF 00";
    EXPECT_EQ(UINT64_MAX, check.nFirstBreak) << "the gamma pattern breaks at frame " << check.nFirstBreak;
    EXPECT_GE(check.nFrames - check.nIdleFrames, static_cast<uint64_t>(dSoakSeconds * 8000 * 0.9))
        << "gamma frames recorded at about 8000 a second";

    std::printf("soak: %.1f s of keys, %zu key presses, %llu frames recorded (%llu buffers, %.1f MiB), "
                "%llu of them gamma frames\n",
                dSoakSeconds, nPresses, static_cast<unsigned long long>(check.nFrames),
                static_cast<unsigned long long>(check.nFrames / 128), static_cast<double>(cbRecord) / 1048576.0,
                static_cast<unsigned long long>(check.nFrames - check.nIdleFrames));
    if (!HasFailure()) std::filesystem::remove_all(run.dir);
    else std::filesystem::remove(recordPath);   // the log and the rest stay for a look
}

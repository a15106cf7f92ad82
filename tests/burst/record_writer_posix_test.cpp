// Receive file writer: a stalled file fills the queue without holding up the caller, the overflow is
// counted and reported once, and every buffer that got in reaches the file in order before its close.
// SPDX-License-Identifier: MIT
#include "burst/record_writer.h"
#include <fcntl.h>
#include <unistd.h>
#include <gtest/gtest.h>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

const std::string kFullLine =
    "BurstReceiver[0] Recording queue full: buffers are not recorded until the file catches up\n";

TEST(RecordWriter, StalledFileOverflowsOnceThenGetsEveryQueuedBufferInOrder) {
    int fds[2];
    ASSERT_EQ(0, pipe(fds));
    FILE* pWrite = fdopen(fds[1], "wb");
    ASSERT_NE(nullptr, pWrite);
    std::setvbuf(pWrite, nullptr, _IONBF, 0);
    const DemoRecordWriterFigures before = DemoRecordWriterCounts();
    // Nobody reads the pipe: the writer stalls on its first buffers while the caller goes on.
    constexpr int32_t kPuts = kRecordQueueBuffers + 40;
    std::vector<uint8_t> buf(kBufferBytes);
    testing::internal::CaptureStdout();
    const auto tStart = std::chrono::steady_clock::now();
    for (int32_t n = 0; n < kPuts; ++n) {
        buf[0] = static_cast<uint8_t>(n & 0xFF);
        buf[1] = static_cast<uint8_t>(n >> 8);
        DemoRecordWriterPut(0, pWrite, -1, buf.data(), kBufferBytes);
    }
    const auto elapsed = std::chrono::steady_clock::now() - tStart;
    EXPECT_LT(elapsed, std::chrono::seconds(2)) << "the caller waited for the file";
    const DemoRecordWriterFigures after = DemoRecordWriterCounts();
    // Once, unless the writer got a buffer into the pipe meanwhile and a later one got in again.
    const uint64_t nEpisodes = after.nQueueFull - before.nQueueFull;
    EXPECT_GE(nEpisodes, 1u);
    // The pipe holds a few buffers beyond the queue; those got in and the rest did not.
    const uint64_t nDropped = after.nDropped - before.nDropped;
    EXPECT_GT(nDropped, 0u);
    EXPECT_EQ(static_cast<uint32_t>(kRecordQueueBuffers), after.nPeak);
    DemoRecordWriterClose(pWrite);
    // Read all: every buffer that got in, in order, then the end of the file (the writer closed it).
    FILE* pRead = fdopen(fds[0], "rb");
    ASSERT_NE(nullptr, pRead);
    uint64_t nBuffers = 0;
    int32_t nPrev = -1;
    bool bInOrder = true;
    while (std::fread(buf.data(), 1, buf.size(), pRead) == buf.size()) {
        const int32_t nThis = buf[0] | (buf[1] << 8);
        if (nThis <= nPrev) bInOrder = false;   // the dropped ones leave gaps
        nPrev = nThis;
        ++nBuffers;
    }
    std::fclose(pRead);
    // Only now: taking the captured output flushes every stream, the stalled one's too.
    std::string want;
    for (uint64_t n = 0; n < nEpisodes; ++n) want += kFullLine;
    EXPECT_EQ(want, testing::internal::GetCapturedStdout());
    EXPECT_TRUE(bInOrder);
    EXPECT_EQ(static_cast<uint64_t>(kPuts) - nDropped, nBuffers);
    EXPECT_TRUE(DemoRecordWriterDrain(2000));
}

// One timeslot: the writer gets the gathered bytes, one per frame.
TEST(RecordWriter, SingleTimeslotWritesOneBytePerFrame) {
    char szPath[] = "/tmp/record_writer_XXXXXX";
    const int fd = mkstemp(szPath);
    ASSERT_GE(fd, 0);
    close(fd);
    FILE* pFile = std::fopen(szPath, "wb");
    ASSERT_NE(nullptr, pFile);
    std::vector<uint8_t> buf(kBufferBytes);
    for (int32_t i = 0; i < kBufferBytes; ++i) buf[static_cast<size_t>(i)] = static_cast<uint8_t>(i / kFrameBytes);
    DemoRecordWriterPut(0, pFile, 17, buf.data(), kBufferBytes);
    DemoRecordWriterClose(pFile);
    ASSERT_TRUE(DemoRecordWriterDrain(5000));
    FILE* pRead = std::fopen(szPath, "rb");
    ASSERT_NE(nullptr, pRead);
    uint8_t side[kBufferFrames + 1];
    ASSERT_EQ(static_cast<size_t>(kBufferFrames), std::fread(side, 1, sizeof(side), pRead));
    std::fclose(pRead);
    std::remove(szPath);
    for (int32_t j = 0; j < kBufferFrames; ++j) EXPECT_EQ(j, side[j]) << j;
}

}  // namespace

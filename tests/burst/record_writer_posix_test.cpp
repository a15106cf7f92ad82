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
        for (int32_t i = 0; i < kBufferBytes; i += kFrameBytes) buf[static_cast<size_t>(i)] = static_cast<uint8_t>(n);
        DemoRecordWriterPut(0, pWrite, -1, buf.data(), kBufferBytes);
    }
    const auto elapsed = std::chrono::steady_clock::now() - tStart;
    EXPECT_LT(elapsed, std::chrono::seconds(2)) << "the caller waited for the file";
    const DemoRecordWriterFigures after = DemoRecordWriterCounts();
    EXPECT_EQ(1u, after.nQueueFull - before.nQueueFull);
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
        if (buf[0] != static_cast<uint8_t>(nPrev + 1)) bInOrder = false;
        nPrev = buf[0];
        ++nBuffers;
    }
    std::fclose(pRead);
    // Only now: taking the captured output flushes every stream, the stalled one's too.
    EXPECT_EQ(kFullLine, testing::internal::GetCapturedStdout());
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

// SPDX-License-Identifier: MIT
// The console's buffer on a pipe that nobody reads: prints never wait for it, what does not fit is
// dropped and counted, and said once the console takes output again; the rest arrives byte for byte.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include "osa_common.h"

namespace {

constexpr size_t kLineBytes = 64;

std::string NumberedLine(size_t n) {
    char szLine[kLineBytes + 1];
    std::snprintf(szLine, sizeof(szLine), "line %08zu %*s\n", n, static_cast<int>(kLineBytes - 15), "");
    return szLine;
}

// Fills the pipe to the last byte; returns the bytes it took.
size_t FillPipe(int nWriteFd) {
    const int nFlags = fcntl(nWriteFd, F_GETFL);
    fcntl(nWriteFd, F_SETFL, nFlags | O_NONBLOCK);
    size_t nFilled = 0;
    const std::string block(4096, '#');
    for (size_t cbWrite : {block.size(), size_t{1}}) {
        for (;;) {
            const ssize_t n = write(nWriteFd, block.data(), cbWrite);
            if (n <= 0) break;
            nFilled += static_cast<size_t>(n);
        }
    }
    fcntl(nWriteFd, F_SETFL, nFlags);
    return nFilled;
}

}  // namespace

TEST(OsaConsoleBuffer, FullPipeHoldsUpNoPrintAndTheDroppedLinesAreSaidOnceItTakesOutputAgain) {
    std::fflush(stdout);
    const int nSavedOut = dup(STDOUT_FILENO);
    int fds[2] = {-1, -1};
    ASSERT_EQ(0, pipe(fds));
    const size_t nFilled = FillPipe(fds[1]);
    ASSERT_EQ(STDOUT_FILENO, dup2(fds[1], STDOUT_FILENO));
    close(fds[1]);
    const uint64_t nDroppedBefore = OsaConsoleDroppedLines();

    // Twice what the buffer holds, from another thread: it must get through them with nothing read.
    const size_t nLines = 2 * kOsaConsoleBufferBytes / kLineBytes;
    std::atomic<size_t> nPrinted{0};
    std::thread printer([&] {
        for (size_t i = 0; i < nLines; ++i) {
            const std::string line = NumberedLine(i);
            OsaConsoleWrite(line.data(), line.size());
            nPrinted.store(i + 1);
        }
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (nPrinted.load() < nLines && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(nLines, nPrinted.load()) << "a print waited for the console";
    // The end's wait is bounded too: nothing goes out, so it gives up once nothing moved for its stall time.
    const auto settleStart = std::chrono::steady_clock::now();
    EXPECT_FALSE(OsaConsoleSettle(20000, 200));
    EXPECT_LT(std::chrono::steady_clock::now() - settleStart, std::chrono::seconds(10));

    // The console takes output again.
    std::string got;
    std::thread reader([&] {
        char chunk[65536];
        for (;;) {
            const ssize_t n = read(fds[0], chunk, sizeof(chunk));
            if (n <= 0) break;
            got.append(chunk, static_cast<size_t>(n));
        }
    });
    printer.join();
    EXPECT_TRUE(OsaConsoleSettle(60000, 60000));
    OsaConsoleWrite("after\n", 6);
    EXPECT_TRUE(OsaConsoleSettle(60000, 60000));
    dup2(nSavedOut, STDOUT_FILENO);   // the pipe's last write end: the reader finds the end
    close(nSavedOut);
    reader.join();
    close(fds[0]);

    // What the buffer held is the first lines in order; the rest was dropped, never only a part.
    const size_t nShown = kOsaConsoleBufferBytes / kLineBytes;
    std::string expected(nFilled, '#');
    for (size_t i = 0; i < nShown; ++i) expected += NumberedLine(i);
    expected += std::to_string(nLines - nShown) + " lines not shown on the console\n";
    expected += "after\n";
    EXPECT_EQ(expected.size(), got.size());
    EXPECT_TRUE(expected == got) << got.substr(got.size() > 200 ? got.size() - 200 : 0);
    EXPECT_EQ(nLines - nShown, OsaConsoleDroppedLines() - nDroppedBefore);
}

// SPDX-License-Identifier: MIT
// A receive file that stops taking data for a second (a FIFO the test stops reading) on the strict board
// (real rate, no waiting for a late program), the threads at normal priority: the writer queue rides it
// out, the board loses no frame and the file gets every buffer, in order.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include "support/e2e.h"

namespace {

constexpr int kWaitMs = 60000;
constexpr size_t kFileBytes = 4u << 20;         // 2 s of the line rate
constexpr size_t kStallAfterBytes = 1u << 20;   // the reader stops once this much came through
constexpr int kStallMs = 1000;

// Reads a FIFO to its end, stopping once for kStallMs after kStallAfterBytes.
struct FifoReader {
    int nFd = -1;
    std::mutex lock;
    std::string data;                 // guarded by lock
    std::atomic<size_t> nBytes{0};
    std::atomic<int> bStalled{0};     // the stop is over
    std::atomic<int> bEnded{0};       // the writer closed its end (or the read failed)
    std::atomic<int> bStop{0};        // set once the program ended: read what is left, then end
    std::thread thread;

    void Run() {
        bool bWriterSeen = false;
        char chunk[65536];
        for (;;) {
            pollfd fd{nFd, POLLIN, 0};
            if (poll(&fd, 1, 100) < 0) break;
            const ssize_t n = read(nFd, chunk, sizeof(chunk));
            if (n > 0) {
                bWriterSeen = true;
                {
                    std::lock_guard<std::mutex> guard(lock);
                    data.append(chunk, static_cast<size_t>(n));
                }
                nBytes.fetch_add(static_cast<size_t>(n));
                if (bStalled.load() == 0 && nBytes.load() >= kStallAfterBytes) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(kStallMs));
                    bStalled.store(1);
                }
                continue;
            }
            // No writer yet reads as the end too: only an end after data is the end.
            if (n == 0 && bWriterSeen) {
                bEnded.store(1);
                break;
            }
            if (n < 0 && errno != EAGAIN && errno != EINTR) break;
            if (bStop.load() != 0) break;
        }
    }
};

bool WaitUntil(const std::atomic<size_t>& nValue, size_t nAtLeast, int nTimeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(nTimeoutMs);
    while (nValue.load() < nAtLeast) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

}  // namespace

TEST(DiskStallE2e, ReceiveFileStoppedForASecondLosesNoBuffer) {
    E2eOptions options;
    options.args = {"/TU"};
    options.scenario = "clock strict\n";
    options.env = {"VORNBURST_NO_REALTIME=1"};
    options.nTimeoutMs = 240000;
    E2eProcess* pRun = StartProgram(options);
    const std::string dir = ProcessDir(pRun);
    const std::string tx = E2ePseudoRandomBytes(kFileBytes, 11);
    WriteFileText(dir + "/tx.bin", tx);
    ASSERT_EQ(0, mkfifo((dir + "/rx.fifo").c_str(), 0600));
    // Open before the program opens its end, which it does without waiting for a reader.
    FifoReader reader;
    reader.nFd = open((dir + "/rx.fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader.nFd, 0);
    reader.thread = std::thread([&reader] { reader.Run(); });

    // The keys, each step waiting for the one before; the program and the reader are ended either way.
    auto drive = [&]() -> ::testing::AssertionResult {
        if (!WaitForOutput(pRun, kE2ePressH, kWaitMs)) return ::testing::AssertionFailure() << "no start-up";
        SendKeys(pRun, "Rrx.fifo\n\n");
        if (!WaitForOutput(pRun, "to receive to file (-1=All) [-1]: ", kWaitMs)) return ::testing::AssertionFailure() << "no R";
        SendKeys(pRun, "Stx.bin\ny");
        if (!WaitForOutput(pRun, "Sending from all timeslots (256 bytes per frame)\n", kWaitMs)) {
            return ::testing::AssertionFailure() << "no S";
        }
        SendKeys(pRun, "e");
        if (!WaitForOutput(pRun, "DemoBurstSender[0]: Transmission complete. Closing file\n", kWaitMs)) {
            return ::testing::AssertionFailure() << "the file was not sent";
        }
        // The file and the frames still in the board's FIFO, then idle frames, all through the FIFO.
        if (!WaitUntil(reader.nBytes, kFileBytes + 16 * 32768, kWaitMs)) {
            return ::testing::AssertionFailure() << "recorded only " << reader.nBytes.load() << " bytes";
        }
        SendKeys(pRun, "r");
        if (!WaitForOutput(pRun, "DemoBurstReceiver[0]: Closing file\n", kWaitMs)) {
            return ::testing::AssertionFailure() << "the file was not closed";
        }
        SendKeys(pRun, "W");
        if (!WaitForOutput(pRun, "  Scheduling            : ", kWaitMs)) return ::testing::AssertionFailure() << "no W";
        return ::testing::AssertionSuccess();
    };
    const ::testing::AssertionResult driven = drive();
    EXPECT_TRUE(driven) << CurrentOutput(pRun);
    const E2eResult run = FinishProgram(pRun);
    reader.bStop.store(1);
    reader.thread.join();
    close(reader.nFd);
    ASSERT_TRUE(driven);
    EXPECT_EQ(1, reader.bStalled.load());
    EXPECT_EQ(0, run.nExitStatus);
    ExpectNoSanitizerReport(run);
    EXPECT_EQ(1, reader.bEnded.load());
    // The threads ran at normal priority, as on a host without the permission (in the order they started).
    const size_t nScheduling = run.out.rfind("  Scheduling            : ");
    ASSERT_NE(std::string::npos, nScheduling);
    const std::string scheduling = run.out.substr(nScheduling, run.out.find('\n', nScheduling) - nScheduling);
    EXPECT_EQ(0u, scheduling.find("  Scheduling            : normal (")) << scheduling;
    EXPECT_NE(std::string::npos, scheduling.find("main event thread: turned off by VORNBURST_NO_REALTIME")) << scheduling;
    EXPECT_NE(std::string::npos, scheduling.find("burst receive thread: turned off by VORNBURST_NO_REALTIME")) << scheduling;
    EXPECT_EQ(0u, CountOccurrences(run.out, "Recording queue full")) << run.out;
    EXPECT_EQ(0u, CountOccurrences(run.out, "frames lost before frame ID")) << run.out;
    std::lock_guard<std::mutex> guard(reader.lock);
    const std::string& rx = reader.data;
    // Every buffer whole and in order: the file comes back byte for byte from a frame's start, and the
    // recording is whole frames.
    EXPECT_EQ(0u, rx.size() % 256) << rx.size();
    const size_t nAt = rx.find(tx);
    ASSERT_NE(std::string::npos, nAt) << "the 4 MiB file is not in the " << rx.size() << "-byte recording";
    EXPECT_EQ(0u, nAt % 256);
}

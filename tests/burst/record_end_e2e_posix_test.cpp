// SPDX-License-Identifier: MIT
// The end of recording at quit: a receive file (a FIFO) that takes nothing holds up the end for 2 s at
// most and the buffers it did not get are named; one that catches up within them gets every buffer.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#include <chrono>
#include <string>
#include <thread>
#include <nlohmann/json.hpp>
#include "support/e2e.h"

namespace {

constexpr int kWaitMs = 60000;
constexpr size_t kBufferBytes = 32768;
constexpr size_t kQueueBuffers = 256;
const std::string kNotRecorded = " buffers not recorded (its writer took nothing more within 2000 ms)\n";

// A FIFO in a fresh folder, opened here for reading (so the program's open finds a reader), not read yet.
struct Fifo {
    std::string path;
    int nFd = -1;
};

Fifo MakeFifo() {
    Fifo fifo;
    fifo.path = MakeTempDir() + "/recv.fifo";
    if (mkfifo(fifo.path.c_str(), 0600) != 0) ADD_FAILURE() << "mkfifo " << fifo.path;
    fifo.nFd = open(fifo.path.c_str(), O_RDONLY | O_NONBLOCK);
    return fifo;
}

// Reads the FIFO until its writer closed it; the byte count, or what came until the deadline.
size_t ReadToEnd(int nFd, int nTimeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(nTimeoutMs);
    size_t nBytes = 0;
    bool bData = false;
    char chunk[65536];
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd fd{nFd, POLLIN, 0};
        poll(&fd, 1, 100);
        const ssize_t n = read(nFd, chunk, sizeof(chunk));
        if (n > 0) {
            bData = true;
            nBytes += static_cast<size_t>(n);
        } else if (n == 0 && bData) {
            break;
        }
    }
    return nBytes;
}

// The program recording every timeslot to the FIFO, once its queue is full (the FIFO took 64 KiB, the
// queue holds 256 buffers more).
E2eProcess* StartRecordingUntilTheQueueIsFull(const Fifo& fifo) {
    E2eOptions options;
    options.args = {"/TU", "/Rr.json"};
    options.nTimeoutMs = kWaitMs;
    E2eProcess* pRun = StartProgram(options);
    EXPECT_TRUE(WaitForOutput(pRun, kE2ePressH, kWaitMs));
    SendKeys(pRun, "eR" + fifo.path + "\r\r");
    EXPECT_TRUE(WaitForOutput(pRun, "Recording queue full", kWaitMs)) << CurrentOutput(pRun);
    return pRun;
}

}  // namespace

TEST(RecordEndE2e, QuitWithAStalledReceiveFileEndsInSecondsNamingTheBuffersNotRecorded) {
    Fifo fifo = MakeFifo();
    ASSERT_LE(0, fifo.nFd);
    E2eProcess* pRun = StartRecordingUntilTheQueueIsFull(fifo);
    const auto quit = std::chrono::steady_clock::now();
    SendKeys(pRun, "q");
    ASSERT_TRUE(WaitForOutput(pRun, "Exiting...\n", kWaitMs)) << CurrentOutput(pRun);
    const E2eResult run = FinishProgram(pRun);
    const double dSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - quit).count();
    close(fifo.nFd);
    ExpectNoSanitizerReport(run);
    EXPECT_EQ(0, run.nExitStatus) << run.out;
    EXPECT_LT(dSeconds, 5.0);
    const size_t nLine = run.out.find(kNotRecorded);
    ASSERT_NE(std::string::npos, nLine) << run.out;
    const size_t nStart = run.out.rfind("Receive file: ", nLine);
    ASSERT_NE(std::string::npos, nStart);
    const long long nNotRecorded = std::stoll(run.out.substr(nStart + 14, nLine - nStart - 14));
    // The whole queue, and the buffer being written when it ended.
    EXPECT_GE(nNotRecorded, static_cast<long long>(kQueueBuffers));
    EXPECT_LE(nNotRecorded, static_cast<long long>(kQueueBuffers) + 1);
    // Before the results are written and the device disabled; counted with the full queue's in the results.
    EXPECT_LT(nLine, run.out.find("Disable g_hPhysDevs.hBurst\n"));
    const nlohmann::json json = nlohmann::json::parse(ReadFileText(run.dir + "/r.json"));
    long long nInResults = -1;
    for (const auto& [key, value] : json.items()) {
        if (value.is_object() && value.contains("buffers_not_recorded")) nInResults = value["buffers_not_recorded"];
    }
    EXPECT_GE(nInResults, nNotRecorded);
}

TEST(RecordEndE2e, ReceiveFileThatCatchesUpWithinTheLimitGetsEveryQueuedBuffer) {
    Fifo fifo = MakeFifo();
    ASSERT_LE(0, fifo.nFd);
    E2eProcess* pRun = StartRecordingUntilTheQueueIsFull(fifo);
    SendKeys(pRun, "q");
    ASSERT_TRUE(WaitForOutput(pRun, "Key 'q' pressed", kWaitMs)) << CurrentOutput(pRun);
    // The reader comes back a little after the quit: well within the end's 2 s.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const size_t nBytes = ReadToEnd(fifo.nFd, kWaitMs);
    close(fifo.nFd);
    const E2eResult run = FinishProgram(pRun);
    ExpectNoSanitizerReport(run);
    EXPECT_EQ(0, run.nExitStatus) << run.out;
    EXPECT_EQ(std::string::npos, run.out.find(kNotRecorded)) << run.out;
    EXPECT_EQ(0u, nBytes % kBufferBytes);
    EXPECT_GE(nBytes, kQueueBuffers * kBufferBytes);
}

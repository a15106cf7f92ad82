// Robustness end to end on POSIX: pipes that close under the program, a receive FIFO that takes its
// data slowly, and FIFOs with no other end.
// SPDX-License-Identifier: MIT
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <gtest/gtest.h>
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include "support/e2e.h"
#include "support/e2e_session.h"

namespace {

const std::string kReady = "Press 'h' for help\n";
const std::string kVerboseLine = "BurstReceiver[0][0] (len=";
const std::string kWriteError = "BurstReceiver[0] Error: Could not write data to file.  (nFrameLen=";

// The reading end of a FIFO, opened read-write so that it never waits for the program: reads up to
// cbLimit bytes while bRead is set, then closes its end.
struct FifoReader {
    std::atomic<int32_t> bRead{1};
    std::atomic<int32_t> bStop{0};
    size_t cbLimit = SIZE_MAX;
    int nFd = -1;
    std::thread thread;

    FifoReader(const std::string& path, size_t cbMax, bool bReadAtOnce) : cbLimit(cbMax) {
        bRead.store(bReadAtOnce ? 1 : 0);
        nFd = open(path.c_str(), O_RDWR | O_NONBLOCK);
        thread = std::thread([this] { Run(); });
    }
    ~FifoReader() {
        bStop.store(1);
        thread.join();
    }
    void Run() {
        size_t cbTaken = 0;
        char buf[65536];
        while (bStop.load() == 0 && cbTaken < cbLimit) {
            if (bRead.load() == 0) {
                poll(nullptr, 0, 10);
                continue;
            }
            struct pollfd ready {nFd, POLLIN, 0};
            if (poll(&ready, 1, 10) <= 0) continue;
            const ssize_t cb = read(nFd, buf, std::min(sizeof(buf), cbLimit - cbTaken));
            if (cb > 0) cbTaken += static_cast<size_t>(cb);
        }
        close(nFd);
    }
};

}  // namespace

// The receive FIFO's reader leaves after 100000 bytes: every later buffer gets the write error line,
// recording goes on, and the program ends normally (before: SIGPIPE, status 141, the log cut short).
TEST(RobustnessPosix, AReceiveFifoWhoseReaderLeavesIsAFailedWrite) {
    E2eSession s({"/TU", "/Q"});
    ASSERT_TRUE(s.Wait(kReady));
    ASSERT_EQ(0, mkfifo(s.Path("ff").c_str(), 0600));
    FifoReader reader(s.Path("ff"), 100000, true);
    ASSERT_TRUE(s.KeysThenWait("Rff\r-1\r", "(-1=All) [-1]: -1\n"));
    ASSERT_TRUE(s.KeysThenWait("e", "Enable g_hPhysDevs.hBurst\n"));
    ASSERT_TRUE(s.Wait(kWriteError, 5));
    ASSERT_TRUE(s.KeysThenWait("a", "DemoBurstReceiver[0]: Closing file\n"));
    const E2eResult run = s.Finish();
    EXPECT_EQ(0, run.nExitStatus);
    EXPECT_NE(std::string::npos, run.out.find("\nExiting...\n"));
    EXPECT_NE(std::string::npos, run.log.find("\nExiting...\n")) << "the log is whole";
    EXPECT_NE(std::string::npos, run.log.find(kWriteError));
    ExpectNoSanitizerReport(run);
}

// Standard output piped into a program that reads 100 bytes and ends: the run goes on and ends as
// usual, its log whole (before: SIGPIPE at the first print after the reader left).
TEST(RobustnessPosix, AClosedStandardOutputChangesNothingElse) {
    const std::string dir = MakeTempDir();
    const std::string command = "cd '" + dir + "' && set -o pipefail && '" VORN_PROGRAM_PATH
                                "' /TU '/Zh\\w300;h\\w300;hq' </dev/null 2>err.txt | head -c 100 >/dev/null; "
                                "echo $? >status.txt";
    // The test harness ignores SIGPIPE, and the shell would hand that on to the program: the default
    // for the run, as from a terminal.
    void (*pfnBefore)(int) = signal(SIGPIPE, SIG_DFL);
    const int nStatus = std::system(("bash -c \"" + command + "\"").c_str());
    signal(SIGPIPE, pfnBefore);
    ASSERT_EQ(0, nStatus);
    EXPECT_EQ("0\n", ReadFileText(dir + "/status.txt"));
    const std::string log = ReadFileText(dir + "/VornBurstEx.log");
    EXPECT_EQ(3u, CountOccurrences(log, "Key 'h' pressed\n"));
    EXPECT_NE(std::string::npos, log.find("\nExiting...\n")) << log;
    const std::string err = ReadFileText(dir + "/err.txt");
    for (const char* pszMarker : {"Sanitizer", "runtime error:"}) EXPECT_EQ(std::string::npos, err.find(pszMarker)) << err;
}

// The receive FIFO's reader takes nothing for a while: the write of a buffer blocks. 'G' (which needs
// the receiver's record) still answers at once, and once 'q' has begun the shutdown no thread reads,
// reports or asks when the write goes on (before: 'G' waited for the write; after "Exiting..." came
// "Library not connected" and the exit question).
TEST(RobustnessPosix, ABlockedReceiveFileHoldsUpNoCommandAndNoShutdown) {
    E2eSession s({"/TU"});
    ASSERT_TRUE(s.Wait(kReady));
    ASSERT_EQ(0, mkfifo(s.Path("ff").c_str(), 0600));
    FifoReader reader(s.Path("ff"), SIZE_MAX, false);
    ASSERT_TRUE(s.KeysThenWait("v", "Setting verbose setting to ON for Burst Receiver[0] Thread\n"));
    ASSERT_TRUE(s.KeysThenWait("Rff\r-1\r", "(-1=All) [-1]: -1\n"));
    ASSERT_TRUE(s.KeysThenWait("e", "Enable g_hPhysDevs.hBurst\n"));
    // Two buffers fill the pipe; the write of the third blocks.
    ASSERT_TRUE(s.Wait(kVerboseLine, 3));
    ASSERT_TRUE(s.KeysThenWait("G", "Burst Receiver Hwy[0] Gamma Test Results are now reset to zero\n"));
    ASSERT_TRUE(s.KeysThenWait("q", "\nExiting...\n"));
    reader.bRead.store(1);   // the write goes on while the program ends
    const E2eResult run = s.Finish();
    EXPECT_EQ(0, run.nExitStatus);
    const std::string afterExit = run.out.substr(run.out.find("\nExiting...\n"));
    EXPECT_EQ(std::string::npos, afterExit.find("ERROR(")) << afterExit;
    EXPECT_EQ(std::string::npos, afterExit.find("Do you want to exit")) << afterExit;
    ExpectNoSanitizerReport(run);
}

// A FIFO with no other end never hangs an open: the log's gets "Couldn't open logfile" and the run
// goes on; 'R' gets the open-failure line; 'S' opens (no writer yet) and finds the end at once.
TEST(RobustnessPosix, FifosWithNoOtherEndNeverHangAnOpen) {
    const std::string dir = MakeTempDir();
    ASSERT_EQ(0, mkfifo((dir + "/fifo.log").c_str(), 0600));
    ASSERT_EQ(0, mkfifo((dir + "/ff").c_str(), 0600));
    E2eOptions options;
    options.args = {"/TU", "/L" + dir + "/fifo.log", "/ZR" + dir + "/ff\\rS" + dir + "/ff\\rye\\w500;q"};
    options.nTimeoutMs = 60000;
    const E2eResult run = RunProgram(options);
    EXPECT_FALSE(run.bTimedOut);
    EXPECT_EQ(0, run.nExitStatus);
    EXPECT_NE(std::string::npos, run.out.find("Couldn't open logfile " + dir + "/fifo.log\n")) << run.out;
    EXPECT_NE(std::string::npos, run.out.find("Error: Could not open file " + dir + "/ff \n"));
    EXPECT_NE(std::string::npos, run.out.find("DemoBurstSender[0]: Transmission complete. Closing file\n"));
    EXPECT_NE(std::string::npos, run.out.find("\nExiting...\n"));
    ExpectNoSanitizerReport(run);
}

// The send FIFO's writer gives 40000 bytes and then stalls: the sender's second read blocks. 'a' still
// answers at once (before: it waited for the read), and the file is closed once the read returns.
TEST(RobustnessPosix, ABlockedSendFileHoldsUpNoCommand) {
    E2eSession s({"/TU", "/Q"});
    ASSERT_TRUE(s.Wait(kReady));
    ASSERT_EQ(0, mkfifo(s.Path("tx").c_str(), 0600));
    const int nWriter = open(s.Path("tx").c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_LE(0, nWriter);
    const std::string bytes(40000, 'x');
    ASSERT_EQ(static_cast<ssize_t>(bytes.size()), write(nWriter, bytes.data(), bytes.size()));
    ASSERT_TRUE(s.KeysThenWait("Stx\ry", "Sending from all timeslots (256 bytes per frame)\n"));
    ASSERT_TRUE(s.KeysThenWait("e", "Enable g_hPhysDevs.hBurst\n"));
    // Once the FIFO is empty the sender's second read waits for the rest of its buffer.
    int nUnread = 1;
    for (int i = 0; i < 6000 && nUnread > 0; ++i) {
        ASSERT_EQ(0, ioctl(nWriter, FIONREAD, &nUnread));
        if (nUnread > 0) poll(nullptr, 0, 10);
    }
    ASSERT_EQ(0, nUnread) << "the sender read the FIFO";
    ASSERT_TRUE(s.KeysThenWait("a", "mBurstSender[0]: Closing file\n"));
    close(nWriter);   // the blocked read ends; the step closes the file it was handed
    ASSERT_TRUE(s.KeysThenWait("h", "Key 'h' pressed\n"));
    const E2eResult run = s.Finish();
    EXPECT_EQ(0, run.nExitStatus);
    EXPECT_EQ(std::string::npos, run.out.find("ERROR("));
    ExpectNoSanitizerReport(run);
}

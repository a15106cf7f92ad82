// File faults end to end: a full device under the receive file and the log, a send file cut short or
// deleted while it is sent, and file names that name a directory.
// SPDX-License-Identifier: MIT
#include <sys/stat.h>
#include <unistd.h>
#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include "support/e2e.h"
#include "support/e2e_session.h"

namespace {

const std::string kReady = "Press 'h' for help\n";
const std::string kVerboseLine = "BurstReceiver[0][0] (len=32768) ID:";
const std::string kSenderClosed = "DemoBurstSender[0]: Transmission complete. Closing file\n";
const std::string kReceiverClosed = "DemoBurstReceiver[0]: Closing file\n";
constexpr size_t kBufferBytes = 32768;

void ExpectCleanEnd(const E2eResult& run) {
    EXPECT_EQ(0, run.nExitStatus) << run.out.substr(run.out.size() > 3000 ? run.out.size() - 3000 : 0);
    EXPECT_EQ(std::string::npos, run.out.find("ERROR(")) << "no driver call failed";
    EXPECT_NE(std::string::npos, run.out.find("\nExiting...\n"));
    ExpectNoSanitizerReport(run);
}

}  // namespace

// Every buffer that cannot be written gets its own error line, whether the stream would have buffered
// it (one timeslot: 128 bytes a buffer) or not, and recording goes on.
TEST(FileFaults, ReceiveFileOnAFullDeviceReportsEveryBufferAndRecordingGoesOn) {
    struct {
        const char* pszTs;
        std::string errorLine;
    } cases[] = {
        {"-1", "BurstReceiver[0] Error: Could not write data to file.  (nFrameLen=32768, cbWritten=0) \n"},
        {"17", "BurstReceiver[0] Error: Could not write data to file.  (byteCount=128, cbWritten=0) \n"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.pszTs);
        E2eSession s({"/TU", "/Q"});
        ASSERT_TRUE(s.Wait(kReady));
        ASSERT_TRUE(s.KeysThenWait("v", "Setting verbose setting to ON for Burst Receiver[0] Thread\n"));
        ASSERT_TRUE(s.KeysThenWait(std::string("R/dev/full\r") + c.pszTs + "\r",
                                   std::string("(-1=All) [-1]: ") + c.pszTs + "\n"));
        ASSERT_TRUE(s.KeysThenWait("e", "Enable g_hPhysDevs.hBurst\n"));
        ASSERT_TRUE(s.WaitMore(c.errorLine, 40));
        ASSERT_TRUE(s.KeysThenWait("a", kReceiverClosed));
        const E2eResult run = s.Finish();
        ExpectCleanEnd(run);
        // Full buffers, and now and then a short one where the receiver read again after a full buffer
        // (its error line then names its own length).
        const size_t nFull = CountOccurrences(run.out, kVerboseLine);
        const size_t nBuffers = CountOccurrences(run.out, "BurstReceiver[0][0] (len=");
        EXPECT_GE(nFull, 40u);
        EXPECT_EQ(nFull, CountOccurrences(run.out, c.errorLine)) << "one error line for each full buffer";
        EXPECT_EQ(nBuffers, CountOccurrences(run.out, "Could not write data to file.")) << "and for each short one";
        EXPECT_EQ(nFull, CountOccurrences(run.log, c.errorLine)) << "the log holds them too";
        EXPECT_EQ(nBuffers, CountOccurrences(run.log, "Could not write data to file."));
    }
}

// A send file truncated while it is sent ends the send at the next read, with or without looping; a
// deleted one is still read to its end. The record shows what went out.
TEST(FileFaults, SendFileTruncatedOrDeletedWhileItIsSent) {
    enum class Cut { kTruncate, kDelete };
    struct {
        const char* pszName;
        Cut cut;
        bool bLoop;
    } cases[] = {
        {"truncated", Cut::kTruncate, false},
        {"truncated while looping", Cut::kTruncate, true},
        {"deleted", Cut::kDelete, false},
    };
    const std::string sent = E2ePseudoRandomBytes(128 * kBufferBytes, 7);   // about two seconds of frames
    for (auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        E2eSession s({"/TU", "/Q"});
        ASSERT_TRUE(s.Wait(kReady));
        WriteFileText(s.Path("tx.bin"), sent);
        ASSERT_TRUE(s.KeysThenWait("Rrx.bin\r-1\r", "(-1=All) [-1]: -1\n"));
        ASSERT_TRUE(s.KeysThenWait("v", "Setting verbose setting to ON for Burst Receiver[0] Thread\n"));
        if (c.bLoop) {
            ASSERT_TRUE(s.KeysThenWait("L", "Setting loop file sends ON for Burst Sender[0] Thread\n"));
        }
        ASSERT_TRUE(s.KeysThenWait("Stx.bin\ry", "Sending from all timeslots (256 bytes per frame)\n"));
        ASSERT_TRUE(s.KeysThenWait("e", "Enable g_hPhysDevs.hBurst\n"));
        // A few buffers of the file are out and back; most of it is still to be read.
        ASSERT_TRUE(s.WaitMore(kVerboseLine, 8));
        if (c.cut == Cut::kTruncate) {
            ASSERT_EQ(0, truncate(s.Path("tx.bin").c_str(), 0));
        } else {
            ASSERT_EQ(0, unlink(s.Path("tx.bin").c_str()));
        }
        ASSERT_TRUE(s.Wait(kSenderClosed));
        // What was in flight comes back before the receiver stops.
        ASSERT_TRUE(s.WaitMore(kVerboseLine, 8));
        ASSERT_TRUE(s.KeysThenWait("a", kReceiverClosed));
        const E2eResult run = s.Finish();
        ExpectCleanEnd(run);
        EXPECT_EQ(1u, CountOccurrences(run.out, kSenderClosed));
        EXPECT_EQ(c.bLoop ? 1u : 0u,
                  CountOccurrences(run.out, "Transmission complete. Starting file from the beginning.\n"))
            << "an emptied file is not read round and round";
        const std::string received = ReadFileText(run.dir + "/rx.bin");
        EXPECT_NE(std::string::npos, received.find(sent.substr(0, 4 * kBufferBytes))) << "the start went out";
        const bool bWhole = received.find(sent) != std::string::npos;
        EXPECT_EQ(c.cut == Cut::kDelete, bWhole) << "a deleted file is sent whole, a truncated one is not";
        if (!HasFailure()) std::filesystem::remove_all(run.dir);   // megabytes of frames
    }
}

// The log path is upper-cased like every switch, so the full device is reached through a link with an
// upper-case name beside the run folder.
TEST(FileFaults, LogOnAFullDeviceLeavesTheConsoleAndTheDataPathWorking) {
    const std::string probe = MakeTempDir();
    const std::string root = probe.substr(0, probe.rfind('/'));
    rmdir(probe.c_str());
    const std::string linkDir = root + "/VORN-FULL-" + std::to_string(getpid());
    mkdir(linkDir.c_str(), 0755);
    const std::string link = linkDir + "/FULL.LOG";
    unlink(link.c_str());
    ASSERT_EQ(0, symlink("/dev/full", link.c_str()));
    E2eOptions options;
    const std::string logArg = "../VORN-FULL-" + std::to_string(getpid()) + "/FULL.LOG";
    options.args = {"/TU", "/L" + logArg, "/Zhver\\w400;a\\w100;q"};
    const E2eResult run = RunProgram(options);
    unlink(link.c_str());
    rmdir(linkDir.c_str());
    ExpectCleanEnd(run);
    EXPECT_EQ(std::string::npos, run.out.find("Couldn't open logfile")) << "the device opens; only writes fail";
    EXPECT_NE(std::string::npos, run.out.find("Log file is " + logArg + "\n"));
    EXPECT_NE(std::string::npos, run.out.find("Cmd  Synopsis\n"));
    EXPECT_GE(CountOccurrences(run.out, kVerboseLine), 5u) << "received data still shows";
    EXPECT_NE(std::string::npos, run.out.find("Key 'q' pressed\n"));
}

// A name that names a directory: the receive file cannot be created and the receiver stays as it was;
// the send file opens but yields nothing, which ends the send, with or without looping.
TEST(FileFaults, FileNamesThatNameADirectory) {
    struct {
        const char* pszName;
        std::string keys;
        std::string reply;     // after the keys
        std::string probe;     // a key that shows the state afterwards
        std::string probeReply;
    } cases[] = {
        {"receive, idle receiver", "R.\r", "Error: Could not open file . \n", "u",
         "Burst Receiver Threads are not running. Start them with 'g', may need to abort previous busrt activity\n"},
        {"receive, running receiver", "rR.\r", "Error: Could not open file . \n", "r",
         "Burst Receiver[0] already running.\n"},
        {"send", "S.\ry", "Sending from all timeslots (256 bytes per frame)\n", "e", kSenderClosed},
        {"send, looping", "LS.\ry", "Sending from all timeslots (256 bytes per frame)\n", "e", kSenderClosed},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        E2eSession s({"/TU", "/Q"});
        ASSERT_TRUE(s.Wait(kReady));
        ASSERT_TRUE(s.KeysThenWait(c.keys, c.reply));
        ASSERT_TRUE(s.KeysThenWait(c.probe, c.probeReply));
        // The sender is idle again: a new start is taken.
        if (c.probe == "e") {
            ASSERT_TRUE(s.KeysThenWait("s", "BurstSender[0]. Continously send static values\n"));
        }
        const E2eResult run = s.Finish();
        ExpectCleanEnd(run);
        EXPECT_EQ(c.keys[0] == 'L' ? 1u : 0u, CountOccurrences(run.out, "Starting file from the beginning"))
            << "one rewind, then the end: an empty file is not read round and round";
    }
}

// An unattended run that records to a full device: every buffer the file did not take is not recorded,
// and the run is the host's, INVALID (before: "Buffers not recorded: 0", PASS).
TEST(FileFaults, FailedRecordingMakesTheUnattendedRunInvalid) {
    E2eOptions options;
    options.args = {"/TU", "/X3", "/Z\\w300;R/dev/full\\r\\r"};
    options.nTimeoutMs = 60000;
    const E2eResult run = RunProgram(options);
    ExpectNoSanitizerReport(run);
    EXPECT_EQ(3, run.nExitStatus) << run.out;
    const size_t nFailed = CountOccurrences(run.out, "Could not write data to file.");
    EXPECT_GT(nFailed, 20u);
    const size_t nAt = run.out.rfind("  Buffers not recorded  : ");
    ASSERT_NE(std::string::npos, nAt) << run.out;
    const long long nNotRecorded = std::strtoll(run.out.c_str() + nAt + 26, nullptr, 10);
    EXPECT_GE(static_cast<size_t>(nNotRecorded), nFailed) << "each failed write is a buffer not recorded";
    EXPECT_NE(std::string::npos, run.out.find("Verdict: INVALID: ")) << run.out;
    EXPECT_NE(std::string::npos, run.out.find(" receive file writes failed")) << run.out;
}

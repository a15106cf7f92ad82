// Send and receive files handed between threads: a step in progress keeps its file until it is done.
// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include "burst/exit_files.h"
#include "burst/receiver.h"
#include "burst/sender.h"
#include "burst/burst_fixture.h"
#include "core/output.h"

namespace {

using FileHandoverTest = BurstRecordsTest;
using RecordLock = std::lock_guard<DemoRecordLock>;
constexpr auto kStepTime = std::chrono::milliseconds(200);

// Runs fnStep on another thread under the record's lock, as the data threads run their steps, and
// returns once the step holds the lock; Join waits for the step to end.
class StepThread {
public:
    template <typename Fn>
    StepThread(DemoRecordLock& lock, Fn fnStep)
        : m_thread([this, &lock, fnStep] {
              RecordLock guard(lock);
              m_bHolding.store(true);
              std::this_thread::sleep_for(kStepTime);
              fnStep();
          }) {
        while (!m_bHolding.load()) std::this_thread::yield();
    }
    void Join() { m_thread.join(); }

private:
    std::atomic<bool> m_bHolding{false};
    std::thread m_thread;
};

TEST_F(FileHandoverTest, AbortWaitsForTheSenderStepThatReadsTheFile) {
    const std::string bytes(kBufferBytes, 'S');
    const std::string path = MakeFile(bytes);
    BurstSenderState& record = g_BurstSender[0];
    record.file.pFile = std::fopen(path.c_str(), "rb");
    record.nSingleTs = -1;
    record.bRunning.store(1);
    bool bFilled = false;
    StepThread step(record.lock, [&] { bFilled = DemoSenderFillNext(&record); });
    const std::string out = Capture([] { DemoSenderAbort(); });
    step.Join();
    EXPECT_EQ("mBurstSender[0]: Closing file\n", out);
    EXPECT_TRUE(bFilled);
    EXPECT_EQ(kBufferBytes, record.cbSend) << "the step read its chunk before the file was closed";
    EXPECT_EQ(0, std::memcmp(bytes.data(), record.sendBuf, bytes.size()));
    EXPECT_EQ(nullptr, record.file.pFile);
    std::remove(path.c_str());
}

TEST_F(FileHandoverTest, ReceiverCommandsWaitForTheStepThatWritesTheFile) {
    std::vector<uint8_t> buf(kBufferBytes, 0x5A);
    for (void (*pfnCommand)(char) : {DemoCmdReceiverStart, DemoCmdAbort}) {
        const std::string path = MakeFile("");
        BurstReceiverState& record = g_BurstReceiver[0];
        record.pFile = std::fopen(path.c_str(), "wb");
        record.nSingleTs = -1;
        record.bRunning.store(1);
        StepThread step(record.lock, [&] { DemoReceiverHandleBuffer(0, &record, buf.data(), kBufferBytes, 1000, 0); });
        const std::string out = Capture([&] { pfnCommand('x'); });
        step.Join();
        EXPECT_NE(std::string::npos, out.find("DemoBurstReceiver[0]: Closing file\n"));
        EXPECT_EQ(nullptr, record.pFile);
        EXPECT_EQ(std::string(kBufferBytes, 0x5A), ReadFileBytes(path)) << "the buffer in progress is recorded";
        std::remove(path.c_str());
        ResetBurstRecords();
    }
}

TEST_F(FileHandoverTest, ExitHandlerWaitsForTheStepsThenClosesBothFiles) {
    const std::string sendPath = MakeFile(std::string(kBufferBytes, 'T'));
    const std::string recvPath = MakeFile("");
    BurstSenderState& sender = g_BurstSender[0];
    BurstReceiverState& receiver = g_BurstReceiver[0];
    sender.file.pFile = std::fopen(sendPath.c_str(), "rb");
    sender.nSingleTs = -1;
    sender.bRunning.store(1);
    receiver.pFile = std::fopen(recvPath.c_str(), "wb");
    receiver.nSingleTs = -1;
    receiver.bRunning.store(1);
    std::vector<uint8_t> buf(kBufferBytes, 0x3C);
    bool bFilled = false;
    StepThread sendStep(sender.lock, [&] { bFilled = DemoSenderFillNext(&sender); });
    StepThread recvStep(receiver.lock, [&] { DemoReceiverHandleBuffer(0, &receiver, buf.data(), kBufferBytes, 1000, 0); });
    Capture([] { DemoCloseFiles(); });
    sendStep.Join();
    recvStep.Join();
    EXPECT_TRUE(bFilled);
    EXPECT_EQ(kBufferBytes, sender.cbSend);
    EXPECT_EQ(nullptr, sender.file.pFile);
    EXPECT_EQ(nullptr, receiver.pFile);
    EXPECT_EQ(std::string(kBufferBytes, 0x3C), ReadFileBytes(recvPath));
    std::remove(sendPath.c_str());
    std::remove(recvPath.c_str());
}

// A failed driver call inside a step may end the process from the step's own thread: the exit handler
// then runs with the record's lock already held and must close the file there and then.
TEST_F(FileHandoverTest, ExitHandlerOnTheThreadOfAStepClosesItsFileAtOnce) {
    const std::string recvPath = MakeFile("");
    BurstReceiverState& receiver = g_BurstReceiver[0];
    receiver.pFile = std::fopen(recvPath.c_str(), "wb");
    std::fputs("recorded", receiver.pFile);
    const auto start = std::chrono::steady_clock::now();
    {
        RecordLock guard(receiver.lock);
        Capture([] { DemoCloseFiles(); });
        EXPECT_EQ(nullptr, receiver.pFile);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_EQ("recorded", ReadFileBytes(recvPath));
    std::remove(recvPath.c_str());
}

}  // namespace

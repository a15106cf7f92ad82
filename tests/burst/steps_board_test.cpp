// The sender and receiver steps against the virtual board, in process: what reaches the driver, and
// that each step works on its record only while it holds the record's lock.
// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include "burst/receiver.h"
#include "burst/sender.h"
#include "burst/burst_fixture.h"
#include "devices/program_board.h"

namespace {

constexpr uint32_t kAttrTxFifoLevel = 45;   // bytes waiting in the transmit FIFO

class StepsOnBoard : public ProgramBoard {
protected:
    void SetUp() override {
        ResetBurstRecords();
        StartUp({"/TU"});   // the Burst device is open but not enabled: sends stay in the FIFO
    }
    void TearDown() override {
        ResetBurstRecords();
        ProgramBoard::TearDown();
    }
    static std::string Capture(void (*pfn)(int32_t), int32_t nArg) {
        testing::internal::CaptureStdout();
        pfn(nArg);
        return testing::internal::GetCapturedStdout();
    }
};

TEST_F(StepsOnBoard, ShortFileGoesOutWithItsOwnLengthThenTheSenderStops) {
    const std::string path = BurstRecordsTest::MakeFile(std::string(100, 'x'));
    BurstSenderState& record = g_BurstSender[0];
    record.file.pFile = std::fopen(path.c_str(), "rb");
    record.nSingleTs = -1;
    record.bRunning.store(1);
    EXPECT_EQ("", Capture(DemoBurstSender, 0));
    EXPECT_EQ(100u, ReadUint32(g_hPhysDevs.hBurst, kAttrTxFifoLevel));
    EXPECT_EQ("DemoBurstSender[0]: Transmission complete. Closing file\n", Capture(DemoBurstSender, 0));
    EXPECT_EQ(1u, VbTestCallCount("ZemBurstSendData"));
    EXPECT_EQ(0, record.bRunning.load());
    EXPECT_EQ("", Capture(DemoBurstSender, 0));   // idle: nothing more is sent
    EXPECT_EQ(1u, VbTestCallCount("ZemBurstSendData"));
    std::remove(path.c_str());
}

TEST_F(StepsOnBoard, ZeroBufferGoesOutOnceAndLeavesTheSenderAlone) {
    BurstSenderState& record = g_BurstSender[0];
    record.cbSend = 1234;
    EXPECT_EQ("ZemBurstSendData success\n", Command("", [] { DemoCmdSendZeroBuffer('}'); }));
    EXPECT_EQ(32768u, ReadUint32(g_hPhysDevs.hBurst, kAttrTxFifoLevel));
    EXPECT_EQ(1234, record.cbSend);
    EXPECT_EQ(0, record.bRunning.load());
}

TEST_F(StepsOnBoard, ReceiverStepWithNothingCollectedReportsAnEmptyBuffer) {
    g_BurstReceiver[0].bRunning.store(1);
    EXPECT_EQ("DemoBurstReceiver[0] Buffer contains no data, empty\n", Capture(DemoBurstReceiver, 0));
    EXPECT_EQ(0u, g_BurstReceiver[0].nBuffersReceived);
}

// An event whose frames an earlier event's reads already took reads nothing and says nothing; one that
// finds part of its frames taken and the rest not yet in is silent too. Once the frames read ahead are
// accounted for, an empty ring is reported again.
TEST_F(StepsOnBoard, EventWhoseDataWasReadAheadIsNoEmptyBuffer) {
    g_BurstReceiver[0].bRunning.store(1);
    {
        std::lock_guard<DemoRecordLock> guard(g_BurstReceiver[0].lock);
        g_BurstReceiver[0].nFramesAhead = 2 * kDefaultFramesPerRxEvent + 40;
    }
    EXPECT_EQ("", Capture(DemoBurstReceiver, 0));
    EXPECT_EQ("", Capture(DemoBurstReceiver, 0));
    EXPECT_EQ(0u, VbTestCallCount("ZemBurstReadDataEx"));
    EXPECT_EQ("", Capture(DemoBurstReceiver, 0));
    EXPECT_EQ("DemoBurstReceiver[0] Buffer contains no data, empty\n", Capture(DemoBurstReceiver, 0));
    EXPECT_EQ(2u, VbTestCallCount("ZemBurstReadDataEx"));
}

// A step that begins while a command holds the record touches neither the record nor the driver until
// the command is done.
TEST_F(StepsOnBoard, StepsWaitForTheRecordLock) {
    struct Case {
        const char* pszCall;
        DemoRecordLock* pLock;
        void (*pfnStep)(int32_t);
    } cases[] = {
        {"ZemBurstSendData", &g_BurstSender[0].lock, DemoBurstSender},
        {"ZemBurstReadDataEx", &g_BurstReceiver[0].lock, DemoBurstReceiver},
    };
    g_BurstSender[0].cbSend = kBufferBytes;
    g_BurstSender[0].bRunning.store(1);
    g_BurstReceiver[0].bRunning.store(1);
    for (const Case& c : cases) {
        std::atomic<bool> bDone{false};
        std::thread step;
        {
            std::lock_guard<DemoRecordLock> guard(*c.pLock);
            testing::internal::CaptureStdout();
            step = std::thread([&] {
                c.pfnStep(0);
                bDone.store(true);
            });
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            EXPECT_FALSE(bDone.load()) << c.pszCall;
            EXPECT_EQ(0u, VbTestCallCount(c.pszCall)) << c.pszCall;
        }
        step.join();
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(1u, VbTestCallCount(c.pszCall)) << c.pszCall;
    }
}

}  // namespace

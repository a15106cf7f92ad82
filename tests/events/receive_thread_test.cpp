// Burst receive thread: counting receive events per highway and the unequal-count report.
// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <climits>
#include <string>
#include "burst/burst_fixture.h"
#include "events/receive_thread.h"

namespace {

using ReceiveThreadTest = BurstRecordsTest;

EventData RxEvent(int32_t nSourceId) {
    EventData event = {};
    event.deviceType = ZEM_DEVTYPE_BURST;
    event.eventCode = ZEM_BURST_EVENT_RX;
    event.nSourceId = nSourceId;
    return event;
}

TEST_F(ReceiveThreadTest, RunningReceiverKeepsTheCountAtZeroSilently) {
    g_BurstReceiver[0].bRunning.store(1);
    for (int n = 0; n < 5; ++n) {
        ++g_BurstReceiver[0].nEventCount;
        EXPECT_EQ("", Capture([] { DemoCheckReceiverEventCounts(); }));
        EXPECT_EQ(0u, g_BurstReceiver[0].nEventCount);
    }
}

TEST_F(ReceiveThreadTest, EventsCountedWhileStoppedAreReportedOnceAfterTheStart) {
    for (int n = 0; n < 10; ++n) {
        const EventData event = RxEvent(0);
        EXPECT_EQ("", Capture([&] { DemoServeBurstRxEvent(&event); }));   // a stopped receiver reads nothing
    }
    EXPECT_EQ(10u, g_BurstReceiver[0].nEventCount);
    g_BurstReceiver[0].bRunning.store(1);
    ++g_BurstReceiver[0].nEventCount;   // the first event after the start, as the thread counts it
    EXPECT_EQ("Burst receiver event count not equal\n    Highway 0 event count 11\n",
              Capture([] { DemoCheckReceiverEventCounts(); }));
    EXPECT_EQ(0u, g_BurstReceiver[0].nEventCount);
    ++g_BurstReceiver[0].nEventCount;
    EXPECT_EQ("", Capture([] { DemoCheckReceiverEventCounts(); }));
}

TEST_F(ReceiveThreadTest, TwoHighwaysAreJudgedOnlyWhenBothRun) {
    g_Options.nBurstHighways = 2;
    g_BurstReceiver[0].bRunning.store(1);
    g_BurstReceiver[0].nEventCount = 3;
    g_BurstReceiver[1].nEventCount = 1;
    EXPECT_EQ("", Capture([] { DemoCheckReceiverEventCounts(); }));
    EXPECT_EQ(3u, g_BurstReceiver[0].nEventCount);
    g_BurstReceiver[1].bRunning.store(1);
    EXPECT_EQ("Burst receiver event count not equal\n    Highway 0 event count 3\n    Highway 1 event count 1\n",
              Capture([] { DemoCheckReceiverEventCounts(); }));
    EXPECT_EQ(0u, g_BurstReceiver[0].nEventCount);
    EXPECT_EQ(0u, g_BurstReceiver[1].nEventCount);
    g_BurstReceiver[1].nEventCount = 1;
    EXPECT_EQ("", Capture([] { DemoCheckReceiverEventCounts(); }));
    EXPECT_EQ(0u, g_BurstReceiver[1].nEventCount);
}

TEST_F(ReceiveThreadTest, EventWithoutAReceiverRecordIsReportedAndNotCounted) {
    g_Options.nBurstHighways = 2;
    g_BurstReceiver[0].nEventCount = 4;
    g_BurstReceiver[1].nEventCount = 6;
    for (int32_t nSourceId : {2, 7, -1, INT32_MIN, INT32_MAX}) {
        const EventData event = RxEvent(nSourceId);
        EXPECT_EQ("DemoBurstReceiver: Invalid nSourceId(" + std::to_string(nSourceId) + ")...\n",
                  Capture([&] { DemoServeBurstRxEvent(&event); }));
    }
    EXPECT_EQ(4u, g_BurstReceiver[0].nEventCount);
    EXPECT_EQ(6u, g_BurstReceiver[1].nEventCount);
}

TEST_F(ReceiveThreadTest, OtherEventsOnTheQueueAreUnknown) {
    EventData event = RxEvent(0);
    event.eventCode = ZEM_BURST_EVENT_TX;
    EXPECT_EQ("DemoBurstReceiveFunction: Unknown event\n", Capture([&] { DemoServeBurstRxEvent(&event); }));
    event = RxEvent(0);
    event.deviceType = ZEM_DEVTYPE_LI;
    EXPECT_EQ("DemoBurstReceiveFunction: Unknown event\n", Capture([&] { DemoServeBurstRxEvent(&event); }));
    EXPECT_EQ(0u, g_BurstReceiver[0].nEventCount);
}

}  // namespace

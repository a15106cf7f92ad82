// Virtual board events and queues: bounded queues, delivery after enable, waits, scenario events.
// SPDX-License-Identifier: MIT
#include <atomic>
#include <thread>
#include <vector>
#include "vboard/board_fixture.h"

namespace {

using EventsTest = VboardTest;

// Posts an entry whose fields all have known values, with nData to tell entries apart. The time
// stamp is passed as two halves, low half first: 0x89ABCDEF and 0x01234567 come back as
// 0x0123456789ABCDEF.
ZEM_RESULT Post(ZEM_HANDLE hQueue, int32_t nData) {
    return ZemDrvSetEventDataEx(hQueue, 17, 2, 0x55, kVbEventLossOfFrame, 0, nData, 0x89ABCDEF, 0x01234567);
}

TEST_F(EventsTest, QueueHoldsItsEntriesThenRefusesAndDeliversInOrder) {
    VbTestReset("");
    ASSERT_EQ(0, ZemDrvConnectLib());
    ZEM_HANDLE hQueue = 0;
    ASSERT_EQ(0, ZemDrvCreateEventQueue(3, 0, &hQueue));
    for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(0, Post(hQueue, i));
    // The refused entry must not push out an older one; the reads further down still find 0, 1 and
    // 2.
    EXPECT_EQ(kQueueFull, Post(hQueue, 3));
    EventData event = {};
    event.eventData = 42;
    // Nothing is delivered before the queue is enabled.
    EXPECT_EQ(kQueueEmpty, ZemDrvGetEventData(hQueue, &event));
    // The read reported an empty queue although three entries are waiting, and it must not have
    // touched the caller's record.
    EXPECT_EQ(42, event.eventData);
    ASSERT_EQ(0, ZemDrvEnable(hQueue, 0, 5000));
    for (int32_t i = 0; i < 3; ++i) {
        ASSERT_EQ(0, ZemDrvGetEventData(hQueue, &event));
        EXPECT_EQ(i, event.eventData);
    }
    EXPECT_EQ(0x0123456789ABCDEFull, event.timeStamp);
    EXPECT_EQ(17u, event.deviceType);
    EXPECT_EQ(2, event.deviceIndex);
    EXPECT_EQ(0x55u, event.objectId);
    EXPECT_EQ(kVbEventLossOfFrame, event.eventCode);
    EXPECT_EQ(kQueueEmpty, ZemDrvGetEventData(hQueue, &event));
    // Reading the entries made room, so a queue that was once full takes new ones again.
    EXPECT_EQ(0, Post(hQueue, 9));
}

TEST_F(EventsTest, BadHandlesAndArgumentsFail) {
    VbTestReset("");
    ASSERT_EQ(0, ZemDrvConnectLib());
    ZEM_HANDLE hEvent = 0, hQueue = 0;
    ASSERT_EQ(0, ZemDrvCreateEvent(&hEvent));
    EXPECT_EQ(kInvalidParameter, ZemDrvCreateEventQueue(0, hEvent, &hQueue));
    EXPECT_EQ(kInvalidHandle, ZemDrvCreateEventQueue(8, hEvent + 100, &hQueue));
    EXPECT_EQ(kInvalidHandle, ZemDrvCreateEventQueue(8, -1, &hQueue));
    // All three refused creations were given hQueue, and none may store a handle in it.
    EXPECT_EQ(0, hQueue);
    EventData event;
    EXPECT_EQ(kInvalidHandle, ZemDrvGetEventData(hEvent, &event));  // an event is not a queue
    EXPECT_EQ(kInvalidHandle, Post(0, 1));
    EXPECT_EQ(kInvalidHandle, ZemDrvWaitForSingleEvent(-1, 0));
    // The event itself is valid, so the result is about the time limit of -2.
    EXPECT_EQ(kInvalidParameter, ZemDrvWaitForSingleEvent(hEvent, -2));
}

TEST_F(EventsTest, WaitTimesOutThenReturnsOnceForASignal) {
    VbTestReset("");
    ASSERT_EQ(0, ZemDrvConnectLib());
    ZEM_HANDLE hEvent = 0, hQueue = 0;
    ASSERT_EQ(0, ZemDrvCreateEvent(&hEvent));
    ASSERT_EQ(0, ZemDrvCreateEventQueue(8, hEvent, &hQueue));
    ASSERT_EQ(0, ZemDrvEnable(hQueue, 0, 5000));
    const auto tStart = std::chrono::steady_clock::now();
    EXPECT_EQ(kTimeout, ZemDrvWaitForSingleEvent(hEvent, 20));
    EXPECT_GE(std::chrono::steady_clock::now() - tStart, std::chrono::milliseconds(20));
    EXPECT_EQ(0, Post(hQueue, 1));
    // Two posts before a wait leave one signal, not two: the first wait succeeds and the second
    // times out. A reader must therefore go on reading after each wake-up until kQueueEmpty, or
    // entries stay behind unnoticed.
    EXPECT_EQ(0, Post(hQueue, 2));
    EXPECT_EQ(0, ZemDrvWaitForSingleEvent(hEvent, 0));
    EXPECT_EQ(kTimeout, ZemDrvWaitForSingleEvent(hEvent, 0));  // the signal was taken
}

TEST_F(EventsTest, PostFromAnotherThreadWakesAWaiterWithoutLimit) {
    VbTestReset("");
    ASSERT_EQ(0, ZemDrvConnectLib());
    ZEM_HANDLE hEvent = 0, hQueue = 0;
    ASSERT_EQ(0, ZemDrvCreateEvent(&hEvent));
    ASSERT_EQ(0, ZemDrvCreateEventQueue(8, hEvent, &hQueue));
    ASSERT_EQ(0, ZemDrvEnable(hQueue, 0, 5000));
    std::atomic<int> nWoken{0};
    std::thread waiter([&] {
        if (ZemDrvWaitForSingleEvent(hEvent, ZEM_WAIT_FOREVER) == 0) nWoken = 1;
    });
    // The post may come before or after the other thread starts to wait. Both orders must work,
    // because a signal given early stays set until a wait takes it. If it were lost, the join
    // below would never return.
    EXPECT_EQ(0, Post(hQueue, 1));
    waiter.join();
    EXPECT_EQ(1, nWoken.load());
}

TEST_F(EventsTest, EnablingAQueueThatHoldsEntriesSignalsIt) {
    VbTestReset("");
    ASSERT_EQ(0, ZemDrvConnectLib());
    ZEM_HANDLE hEvent = 0, hQueue = 0;
    ASSERT_EQ(0, ZemDrvCreateEvent(&hEvent));
    ASSERT_EQ(0, ZemDrvCreateEventQueue(8, hEvent, &hQueue));
    EXPECT_EQ(0, Post(hQueue, 1));
    // A post to a queue that is not enabled stores the entry without signalling the event.
    EXPECT_EQ(kTimeout, ZemDrvWaitForSingleEvent(hEvent, 0));
    // Enabling has to make up for the missing signal. Otherwise a thread that waits before reading
    // would sleep while entries are already there.
    ASSERT_EQ(0, ZemDrvEnable(hQueue, 0, 5000));
    EXPECT_EQ(0, ZemDrvWaitForSingleEvent(hEvent, 0));
}

TEST_F(EventsTest, WaitingOnEventZeroPollsAboutAMillisecond) {
    VbTestReset("");
    ASSERT_EQ(0, ZemDrvConnectLib());
    const auto tStart = std::chrono::steady_clock::now();
    // Handle 0 names no event to wait for, so even a wait without limit returns success after a
    // short pause. A caller's wait-and-read loop then polls the queue without spinning. The upper
    // bound of 500 ms is wide to allow for a busy machine.
    EXPECT_EQ(0, ZemDrvWaitForSingleEvent(0, ZEM_WAIT_FOREVER));
    const auto elapsed = std::chrono::steady_clock::now() - tStart;
    EXPECT_GE(elapsed, std::chrono::milliseconds(1));
    EXPECT_LT(elapsed, std::chrono::milliseconds(500));
}

TEST_F(EventsTest, ScenarioEventsFollowTheMainQueueAndWaitForRoom) {
    // Two entries only: the board must wait for room to post its five copies.
    TestBoard t = OpenTestBoard("time 5000 frozen\nevent 30 17 3 0x77 0x104 1 -9 5\nevent 0 99 1 2 3 4 5\n", 89, 2);
    std::vector<EventData> events;
    // Reading is what makes the room the board waits for. The first scenario line ends in a count
    // of 5 and the second has no count and gives one event, so the drain stops at 5 + 1 = 6.
    EXPECT_TRUE(DrainUntil(t, 5000, [&](const EventData& e) {
        events.push_back(e);
        return events.size() == 6;
    }));
    ASSERT_EQ(6u, events.size());
    EXPECT_EQ(99u, events[0].deviceType);  // the earlier time comes first
    for (size_t i = 1; i < 6; ++i) {
        // The clock is frozen at 5000, so all copies carry that stamp however long they waited for
        // room.
        EXPECT_EQ(5000u, events[i].timeStamp);
        EXPECT_EQ(17u, events[i].deviceType);
        EXPECT_EQ(3, events[i].deviceIndex);
        EXPECT_EQ(0x77u, events[i].objectId);
        EXPECT_EQ(0x104, events[i].eventCode);
        EXPECT_EQ(1, events[i].nSourceId);
        EXPECT_EQ(-9, events[i].eventData);
    }
}

}  // namespace

// Virtual board tests: a fresh board per test, opened the way the program opens it.
// SPDX-License-Identifier: MIT
#pragma once
#include <gtest/gtest.h>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include "platform/zem_drv.h"
#include "vboard.h"

constexpr ZEM_RESULT kInvalidHandle = static_cast<ZEM_RESULT>(0x80000001u);
constexpr ZEM_RESULT kInvalidParameter = static_cast<ZEM_RESULT>(0x80000002u);
constexpr ZEM_RESULT kNotSupported = static_cast<ZEM_RESULT>(0x80000003u);
constexpr ZEM_RESULT kWrongState = static_cast<ZEM_RESULT>(0x80000004u);
constexpr ZEM_RESULT kQueueFull = static_cast<ZEM_RESULT>(0x80000005u);
constexpr ZEM_RESULT kNoSignalEvent = static_cast<ZEM_RESULT>(0x80000006u);
constexpr ZEM_RESULT kTimeout = static_cast<ZEM_RESULT>(0x80000007u);
constexpr ZEM_RESULT kNotConnected = static_cast<ZEM_RESULT>(0x80000008u);
constexpr ZEM_RESULT kBufferTooSmall = static_cast<ZEM_RESULT>(0x80000009u);
constexpr ZEM_RESULT kNoSuchDevice = static_cast<ZEM_RESULT>(0x8000000Au);
constexpr ZEM_RESULT kScenarioRejected = static_cast<ZEM_RESULT>(0x8000000Bu);
constexpr ZEM_RESULT kQueueEmpty = 0x1F;

struct TestBoard {
    ZEM_HANDLE hEvent = 0;
    ZEM_HANDLE hQueue = 0;
    ZEM_HANDLE hController = 0;
    ZEM_HANDLE hQuad = 0;
    ZEM_HANDLE hLi[8] = {};
    ZEM_HANDLE hBurst = 0;
};

// Connects a fresh board with the scenario, creates an enabled main queue with its event and opens the
// devices of the board type on it, as start-up does.
inline TestBoard OpenTestBoard(const char* pszScenario, uint32_t nBoardType = 89, uint32_t nEntries = 128) {
    TestBoard t;
    VbTestReset(pszScenario);
    EXPECT_EQ(0, ZemDrvConnectLib());
    EXPECT_EQ(0, ZemDrvCreateEvent(&t.hEvent));
    EXPECT_EQ(0, ZemDrvCreateEventQueue(nEntries, t.hEvent, &t.hQueue));
    EXPECT_EQ(0, ZemDrvEnable(t.hQueue, 0, 5000));
    EXPECT_EQ(0, ZemDrvOpenPhysicalDevice(0, nBoardType, 0, 0, t.hQueue, &t.hController));
    if (nBoardType == 89) {
        EXPECT_EQ(0, ZemDrvOpenPhysicalDevice(t.hController, 28, 0, 0, t.hQueue, &t.hQuad));
        for (uint32_t i = 0; i < 8; ++i) {
            EXPECT_EQ(0, ZemDrvOpenPhysicalDevice(t.hQuad, 17, i, i, t.hQueue, &t.hLi[i]));
        }
    }
    EXPECT_EQ(0, ZemDrvOpenPhysicalDevice(t.hController, 43, 0, 0, t.hQueue, &t.hBurst));
    return t;
}

// Waits on the queue's event and hands every event taken to onEvent until it returns true or the
// deadline passes. Returns whether onEvent finished.
inline bool DrainUntil(const TestBoard& t, int nTimeoutMs, const std::function<bool(const EventData&)>& onEvent) {
    const auto tEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(nTimeoutMs);
    while (std::chrono::steady_clock::now() < tEnd) {
        ZemDrvWaitForSingleEvent(t.hEvent, 50);
        EventData event;
        while (ZemDrvGetEventData(t.hQueue, &event) == 0) {
            if (onEvent(event)) return true;
        }
    }
    return false;
}

// Polls a condition every millisecond until it holds or the deadline passes.
inline bool WaitFor(int nTimeoutMs, const std::function<bool()>& condition) {
    const auto tEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(nTimeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= tEnd) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

inline uint32_t BurstCounter(const TestBoard& t, uint32_t nAttribute) {
    uint32_t nValue = 0;
    EXPECT_EQ(0, ZemDrvGetAttributeValueUint32(t.hBurst, nAttribute, &nValue)) << nAttribute;
    return nValue;
}

// Every board test starts from a fresh board and leaves it released.
class VboardTest : public ::testing::Test {
protected:
    void TearDown() override { VbTestReset(nullptr); }
};

// SPDX-License-Identifier: MIT
// Event waits and re-posts that fail at once: the threads back off instead of spinning, and count them.
#include <gtest/gtest.h>
#include <chrono>
#include <sstream>
#include <string>
#include "events/call_failures.h"
#include "devices/devices.h"
#include "platform/zem_drv.h"
#include "support/child_process.h"
#include "support/e2e.h"

namespace {

constexpr int kWaitMs = 60000;

// The count of one call in a ZEMSIM_CALLS file ("NAME COUNT" lines).
long long CallCount(const std::string& calls, const std::string& name) {
    std::istringstream lines(calls);
    std::string callName;
    long long nCount = 0;
    while (lines >> callName >> nCount) {
        if (callName == name) return nCount;
    }
    return -1;
}

}  // namespace

// Without a library every wait fails at once: each costs the thread a quarter of a second and is counted.
TEST(EventCallFailures, WaitThatFailsAtOnceIsCountedAndBackedOff) {
    const uint64_t nBefore = DemoEventCallFailuresOf(DemoEventCall::kWait);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 3; ++i) EXPECT_GT(0, DemoWaitForQueueEvent(g_hMainQueueEvent));
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_GE(elapsed, std::chrono::milliseconds(3 * 240));
    EXPECT_EQ(nBefore + 3, DemoEventCallFailuresOf(DemoEventCall::kWait));
    EXPECT_EQ(DemoEventCallFailuresOf(DemoEventCall::kWait) + DemoEventCallFailuresOf(DemoEventCall::kRepost),
              DemoEventCallFailures());
}

// The unplugged board: every wait of both event threads fails at once. The run goes to its end making a
// few waits a second, and its CPU is far below the two cores that spinning threads would take.
TEST(EventCallFailures, FailingWaitsNeverSpinTheEventThreads) {
    const std::string dir = MakeTempDir();
    WriteFileText(dir + "/scenario.txt", "result ZemDrvWaitForSingleEvent 0x80000007\n");
    ChildOptions child;
    child.program = VORN_PROGRAM_PATH;
    child.args = {"/TU", "/X4"};
    child.dir = dir;
    child.dropEnv = {"ZEMSIM_"};
    child.env = {"ZEMSIM_SCENARIO=" + dir + "/scenario.txt", "ZEMSIM_CALLS=" + dir + "/calls.txt"};
    std::string error;
    const auto start = std::chrono::steady_clock::now();
    ChildProcess* pChild = ChildStart(child, &error);
    ASSERT_NE(nullptr, pChild) << error;
    const ChildEnd end = ChildFinish(pChild, kWaitMs);
    const double dSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_FALSE(end.bTimedOut);
    // Nothing was measured: the failed waits are the board's, and the run is no PASS.
    EXPECT_EQ(2, end.nExitStatus) << end.out;
    EXPECT_NE(std::string::npos, end.out.find("event waits and re-posts failed")) << end.out;
    const long long nWaits = CallCount(ReadFileText(dir + "/calls.txt"), "ZemDrvWaitForSingleEvent");
    // Two threads at four waits a second at most, over the whole run with its start and end.
    EXPECT_GT(nWaits, 0);
    EXPECT_LE(static_cast<double>(nWaits), 2 * 4 * dSeconds + 4) << dSeconds << " s";
#ifndef _WIN32
    // Under Wine the process's CPU holds the emulation's own: there the count of waits above tells.
    const double dCpu = end.dUserSeconds + end.dSysSeconds;
    EXPECT_LT(dCpu, 0.5 * dSeconds) << dCpu << " s of CPU in " << dSeconds << " s";
#endif
}

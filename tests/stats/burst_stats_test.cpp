// The snapshot thread's stop, the 'z'/'Z' report layout and the print form of each counter.
// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include "devices/devices.h"
#include "stats/burst_stats.h"
#include "vboard/board_fixture.h"

namespace {

std::string Report(BurstDirection nDirection, const BurstCounterValues& values) {
    testing::internal::CaptureStdout();
    DemoPrintBurstStatsReport(nDirection, values);
    return testing::internal::GetCapturedStdout();
}

}  // namespace

TEST(BurstStatsReport, ReceiveAndSendReportsHaveTheirExactLayout) {
    BurstCounterValues values = {};
    for (int i = 0; i < kBurstCounterCount; ++i) values.an[i] = 0xA0u + static_cast<uint32_t>(i);
    const std::string body =
        "::\n Starts:\t0xA0,\n Completes:\t0xA1,\n Partial:\t0xA2,\n Full\t\t163,\n Aborts:\t164,\n"
        " Amount:\t0xA5,\n Errors:\t166,\n OUErrors:\t167,\n OUErrUser:\t168,\n DMABusy:\t169,\n Notify:\t170,\n"
        " NotifyPartial:\t171,\n FIFO Size:\t172,\n Trigger:\t173,\n Count:\t\t174,\n Peak:\t\t175,\n"
        " TriggerCount:\t176\n\n";
    EXPECT_EQ("\nBurst Recv" + body, Report(kBurstRecv, values));
    EXPECT_EQ("\nBurst Send" + body, Report(kBurstSend, values));
}

// Each counter's line carries its label and shows its value in the form the table gives it.
TEST(BurstStatsReport, EachCounterAppearsInItsPrintForm) {
    for (int nCounter = 0; nCounter < kBurstCounterCount; ++nCounter) {
        BurstCounterValues values = {};
        values.an[nCounter] = 0xFEDCBA98;
        const std::string out = Report(kBurstRecv, values);
        char szValue[32];
        if (kBurstCounters[nCounter].nReportForm == kBurstPrintHex) {
            std::snprintf(szValue, sizeof(szValue), "0x%X,", 0xFEDCBA98u);
        } else {
            std::snprintf(szValue, sizeof(szValue), "%d", static_cast<int32_t>(0xFEDCBA98u));
        }
        const std::string label = std::string("\n ") + kBurstCounters[nCounter].pszLabel;
        const size_t nAt = out.find(label);
        ASSERT_NE(std::string::npos, nAt) << kBurstCounters[nCounter].pszLabel << "\n" << out;
        const std::string line = out.substr(nAt + 1, out.find('\n', nAt + 1) - nAt - 1);
        EXPECT_NE(std::string::npos, line.find(szValue)) << line;
        // The value is on its own label's line and on no other.
        EXPECT_EQ(out.find(szValue), nAt + line.find(szValue) + 1) << out;
    }
}

// The shutdown releases the library 250 ms after clearing the flag, while a cycle spends ~300 ms in its
// reads: the thread must stop between two reads, not finish the cycle.
TEST(BurstStatsThread, StopsBetweenTwoReadsOnceItsFlagIsCleared) {
    const TestBoard board = OpenTestBoard("attr burst 13 7\n");
    const ZEM_HANDLE hBurstBefore = g_hPhysDevs.hBurst;
    g_hPhysDevs.hBurst = board.hBurst;
    g_bBurstStatsThread.store(1);
    testing::internal::CaptureStdout();
    std::thread thread([] { DemoReadBurstStatsThread(nullptr); });
    const bool bFirstRead = WaitFor(5000, [] {
        return g_BurstStats.aDirection[kBurstRecv].anCounter[kBurstStarts].load() == 7;
    });
    const auto clearedAt = std::chrono::steady_clock::now();
    g_bBurstStatsThread.store(0);
    thread.join();
    const auto nStopMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - clearedAt).count();
    EXPECT_EQ("DemoReadBurstStatsThread() terminating.\n", testing::internal::GetCapturedStdout());
    EXPECT_TRUE(bFirstRead);
    EXPECT_LT(nStopMs, 150);
    EXPECT_LT(VbTestCallCount("ZemDrvGetAttributeValueUint32"), 34u);
    ZemDrvReleaseLib();
    g_hPhysDevs.hBurst = hBurstBefore;
    for (BurstDirectionStats& direction : g_BurstStats.aDirection) {
        for (std::atomic<uint32_t>& word : direction.anCounter) word.store(0);
    }
}

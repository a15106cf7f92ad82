// Frame rate arithmetic and the statistics thread's line formats.
// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <string>
#include "stats/stats_thread.h"

namespace {

constexpr uint64_t kEpoch1970 = 116444736000000000ull;  // 1970-01-01 00:00:00 in driver time

BurstCounterValues CountingValues(void) {
    BurstCounterValues values = {};
    for (int i = 0; i < kBurstCounterCount; ++i) values.an[i] = static_cast<uint32_t>(i + 1);
    return values;
}

}  // namespace

TEST(FrameRate, PrintsOnlyWhenTheCounterMovedOnAndTakesTheLowWordGrowth) {
    struct { uint64_t nPrev; uint64_t nCount; bool bPrint; int32_t nFps; } cases[] = {
        {0, 0, false, 0},                                      // nothing moved since the start
        {0, 5, true, 0},                                       // first cycle: no rate yet
        {0, 0x0000000100000000ull, true, 0},
        {1000, 9000, true, 8000},
        {0x00000000FFFFFFFFull, 0x0000000100000005ull, true, 6},  // the low word wrapped
        {0x00000001FFFFFFF0ull, 0x0000000200000010ull, true, 0x20},
        {9000, 9000, false, 0},                                // counter did not move
        {9000, 1000, false, 0},                                // counter went down
        {0x0000000100000005ull, 0x00000000FFFFFFFFull, false, 0},
        // Growth of 2^31 or more in the low word shows as a negative rate.
        {1, 0x80000002ull, true, -2147483647},
        // A whole 2^32 more: the low words are equal.
        {5, 0x0000000100000005ull, true, 0},
    };
    for (auto& c : cases) {
        int32_t nFps = 12345;
        EXPECT_EQ(c.bPrint, DemoFrameRate(c.nPrev, c.nCount, &nFps)) << std::hex << c.nPrev << " " << c.nCount;
        if (c.bPrint) {
            EXPECT_EQ(c.nFps, nFps) << std::hex << c.nPrev << " " << c.nCount;
        }
    }
}

TEST(StatsLine, ReceiveAndSendLinesShowTheCountersInFieldOrder) {
    BurstCounterValues values = CountingValues();
    values.an[kBurstAmount] = 0xABCDEF;
    values.an[kBurstPeak] = 0xFFFFFFFF;  // shown as the int it is printed as
    const std::string fields =
        ":: Starts:1, Completes:2, Partial:=3, Full=4, Aborts:5, Amount:abcdef, Errors:7, OUErrors:8, "
        "OUErrUser:9, DMABusy:10, Notify:11, NotifyPartial:12, FIFO Size:13, Trigger:14, Count:15, Peak:-1, "
        "TriggerCount:17\n";
    struct { BurstDirection nDirection; std::string want; } cases[] = {
        {kBurstRecv, "01-01 00:00:01.234 Burst Recv" + fields},
        {kBurstSend, "01-01 00:00:01.234 Burst Send" + fields},
    };
    for (auto& c : cases) {
        testing::internal::CaptureStdout();
        DemoPrintStatsLine(c.nDirection, kEpoch1970 + 12345678ull, values);
        EXPECT_EQ(c.want, testing::internal::GetCapturedStdout()) << c.nDirection;
    }
}

TEST(StatsLine, FrameRefLineShowsCounterAndTimeAsHexWordsAndTheRecordTime) {
    testing::internal::CaptureStdout();
    DemoPrintFrameRefLine(kEpoch1970 + 20000000ull, 6, 0x0000000100000005ull, kEpoch1970 + 15000000ull);
    EXPECT_EQ("01-01 00:00:02.000 Burst FRef:: 6 fps  Cntr:0000000100000005  Time:019db1ded62361c0 "
              "( 01-01 00:00:01.500 )\n",
              testing::internal::GetCapturedStdout());
}

TEST(StatsLine, FrameRefLineWithATimeBefore1970SaysSoInsideTheParentheses) {
    testing::internal::CaptureStdout();
    DemoPrintFrameRefLine(kEpoch1970, 0, 8, 0);
    EXPECT_EQ("01-01 00:00:00.000 Burst FRef:: 0 fps  Cntr:0000000000000008  Time:0000000000000000 "
              "( Error: Invalid timestamp (before Jan 1, 1970)\n)\n",
              testing::internal::GetCapturedStdout());
}

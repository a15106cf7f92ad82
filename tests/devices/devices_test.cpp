// Clock source labels.
// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <cstring>
#include "devices/devices.h"

// Checks the text for each clock source number, the limit on the label buffer and the range of the
// notification value. Sources 10 to 17 name Line Interface 0 to 7, so 15 gives 5, and 9 and 18 are
// the nearest numbers outside. The last row is the smallest int32_t, from which 10 cannot be
// subtracted without overflow.
TEST(ClockSourceLabel, EachSourceHasItsLabel) {
    struct { int32_t nSource; const char* pszLabel; } cases[] = {
        {0, "Internal"}, {3, "H.100 A-Clocks (ETCF mode)"}, {10, "Line Interface 0"}, {15, "Line Interface 5"},
        {17, "Line Interface 7"}, {1, "Unknown"}, {9, "Unknown"}, {18, "Unknown"}, {-1, "Unknown"},
        {-2147483647 - 1, "Unknown"},
    };
    for (auto& c : cases) {
        char szLabel[64];
        DemoClockSourceLabel(c.nSource, szLabel, sizeof(szLabel));
        EXPECT_STREQ(c.pszLabel, szLabel) << c.nSource;
    }
}

TEST(ClockSourceLabel, NeverWritesPastASmallBuffer) {
    char szBuffer[8];
    std::memset(szBuffer, 'x', sizeof(szBuffer));
    // The size given is 5 of the 8 bytes: four characters and the terminator fit, so index 5 must
    // keep its x.
    DemoClockSourceLabel(3, szBuffer, 5);
    EXPECT_STREQ("H.10", szBuffer);
    EXPECT_EQ('x', szBuffer[5]);
}

// The board's notification value is taken within 1-32; a value outside leaves the one before.
TEST(BurstNotifyValue, TakesOnlyValuesTheBoardCanHave) {
    // Row order matters: 0, 33 and 0xFFFFFFFF are refused and expect the value of the row before.
    struct { uint32_t nRead; int32_t nWant; } cases[] = {
        {32, 32}, {0, 32}, {1, 1}, {33, 1}, {16, 16}, {0xFFFFFFFFu, 16}, {24, 24},
    };
    for (auto& c : cases) {
        DemoBurstTakeNotifyValue(c.nRead);
        EXPECT_EQ(c.nWant, g_nBurstNotifyValue.load()) << c.nRead;
    }
    g_nBurstNotifyValue.store(kDefaultBurstNotifyValue);
}

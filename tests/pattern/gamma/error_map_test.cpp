// The gamma error map ('w'): counts by Li and timeslot.
// SPDX-License-Identifier: MIT
#include "pattern/gamma/error_map.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "burst/frame.h"
#include "pattern/gamma/gamma.h"

// A cell's index is Li + 8 * TS, so 1 + 8 * 2 = 17 is Li 1, TS 2. The total adds the real counts,
// not the characters shown: Li 0 has two '*' cells, yet its total is 10 + 123 = 133.
TEST(ErrorMap, CellsShowCountsByLiAndTimeslotWithRowTotals) {
    int32_t errors[kFrameBytes] = {};
    errors[1 + 8 * 2] = 2;     // Li 1, TS 2
    errors[7 + 8 * 31] = 9;    // Li 7, TS 31
    errors[0 + 8 * 0] = 10;    // Li 0, TS 0: ten and more show as '*'
    errors[0 + 8 * 1] = 123;
    const std::vector<std::string> want = {
        "        0         1         2         3",
        "Li/TS   01234567890123456789012345678901  Total",
        "Li 0    **..............................  133",
        "Li 1    ..2.............................  2",
        "Li 2    ................................  0",
        "Li 3    ................................  0",
        "Li 4    ................................  0",
        "Li 5    ................................  0",
        "Li 6    ................................  0",
        "Li 7    ...............................9  9",
    };
    EXPECT_EQ(want, DemoErrorMapLines(errors));
}

TEST(WiringMap, OnlyWrongPositionsAreShown) {
    int16_t from[kFrameBytes];
    for (int16_t& n : from) n = kWiringOwn;
    // With every position receiving its own byte and no shift there is nothing to report.
    EXPECT_TRUE(DemoWiringMapLines(from, 0).empty());
    // The index is the receiving position and the value the one it receives from, so these two
    // lines swap Li 2 and Li 3 of timeslot 0.
    from[2] = 3;
    from[3] = 2;
    const std::vector<std::string> want = {"Wiring: every position shifted by 4", "Wiring: Li 2 TS 0 receives Li 3 TS 0",
                                           "Wiring: Li 3 TS 0 receives Li 2 TS 0"};
    EXPECT_EQ(want, DemoWiringMapLines(from, 4));
}

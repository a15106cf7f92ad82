// Dump codes of the loop delay commands.
#include <gtest/gtest.h>
#include "console/line_commands.h"

TEST(DumpLoopCode, CountInHighHalfCommandInLowHalf) {
    struct { char key; int32_t nNumber; uint32_t nWant; } cases[] = {
        {'b', 0, 4096},          {'b', 3, 200704},      {'B', 70000, 292556801}, {'b', -1, 0xFFFF1000},
        {'B', 0, 4097},          {'B', 65535, 0xFFFF1001}, {'b', 65536, 0x1000},
        {'b', INT32_MIN, 0x1000}, {'B', INT32_MAX, 0xFFFF1001},
    };
    for (auto& c : cases) EXPECT_EQ(c.nWant, DemoDumpLoopCode(c.key, c.nNumber)) << c.key << ' ' << c.nNumber;
}

// Dump codes of the loop delay commands.
// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include "console/burst_commands.h"
#include "console/line_commands.h"
#include "devices/program_board.h"

TEST(DumpLoopCode, CountInHighHalfCommandInLowHalf) {
    struct { char key; int32_t nNumber; uint32_t nWant; } cases[] = {
        {'b', 0, 4096},          {'b', 3, 200704},      {'B', 70000, 292556801}, {'b', -1, 0xFFFF1000},
        {'B', 0, 4097},          {'B', 65535, 0xFFFF1001}, {'b', 65536, 0x1000},
        {'b', INT32_MIN, 0x1000}, {'B', INT32_MAX, 0xFFFF1001},
    };
    for (auto& c : cases) EXPECT_EQ(c.nWant, DemoDumpLoopCode(c.key, c.nNumber)) << c.key << ' ' << c.nNumber;
}

namespace {

class LineCommandsOnBoard : public ProgramBoard {};

TEST_F(LineCommandsOnBoard, DumpsReachTheDriverAndPrintNothingButTheLoopPrompt) {
    StartUp({"/TU"});
    const uint32_t nBefore = VbTestCallCount("ZemDrvDbgDump");
    for (char key : {'T', '+', '-'}) EXPECT_EQ("", Command("", [key] { DemoCmdDump(key); })) << key;
    EXPECT_EQ("Enter number of loop delay count :3\nLoop count is 3 \n", Command("3\n", [] { DemoCmdDumpLoop('b'); }));
    EXPECT_EQ("Enter number of loop delay count :\nLoop count is 0 \n", Command("\n", [] { DemoCmdDumpLoop('B'); }));
    EXPECT_EQ(nBefore + 5, VbTestCallCount("ZemDrvDbgDump"));
}

TEST_F(LineCommandsOnBoard, NotificationValueReachesTheBurstDeviceOnlyAfterAnAnswer) {
    StartUp({"/TU"});
    const uint32_t nDisables = VbTestCallCount("ZemDrvDisable");
    EXPECT_EQ("Enter queue notification value (1-32) [currently 16]: \n", Command("\n", [] { DemoCmdNotify('N'); }));
    EXPECT_EQ(nDisables, VbTestCallCount("ZemDrvDisable"));
    EXPECT_EQ("Enter queue notification value (1-32) [currently 16]:  012\nNew queue notification value is 10\n",
              Command(" 012\n", [] { DemoCmdNotify('N'); }));
    EXPECT_EQ(10u, ReadUint32(g_hPhysDevs.hBurst, ZEM_ATTR_BURST_NOTIFY));
    EXPECT_EQ(nDisables + 1, VbTestCallCount("ZemDrvDisable"));
}

TEST_F(LineCommandsOnBoard, PerLiCommandsSkipEveryLiWhenThereAreNone) {
    StartUp({"/TU"});
    g_Options.nLiCount = 0;
    EXPECT_EQ("", Command("", [] { DemoCmdLineStatus('l'); }));
    EXPECT_EQ("", Command("", [] { DemoCmdForceResynch('f'); }));
    EXPECT_EQ("", Command("", [] { DemoCmdResetLines('F'); }));
    const std::string loop = Command("2", [] { DemoCmdLoopback('p'); });
    EXPECT_EQ("4: Local Loop (Internal highway loop) \nDone.\n", loop.substr(loop.size() - 45)) << loop;
}

}  // namespace

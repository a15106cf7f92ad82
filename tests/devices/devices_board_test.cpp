// Device stages on the virtual board: what the switches leave in the devices.
// SPDX-License-Identifier: MIT
#include "devices/program_board.h"

namespace {

constexpr uint32_t kAttrRxIntOff = 66;
constexpr uint32_t kAttrTxIntOff = 67;
constexpr uint32_t kAttrThreshold = 17;
constexpr uint32_t kAttrAmplifier = 19;

class DeviceStages : public ProgramBoard {};

// The two rows with a single /DR or /DT expect mirrored results, so a swap of the receive and
// transmit attributes would fail.
TEST_F(DeviceStages, BurstInterruptSwitchesSetTheirAttributes) {
    struct { std::vector<std::string> switches; uint32_t bRxOff, bTxOff; } cases[] = {
        {{"/TU"}, 0, 0}, {{"/TU", "/DR"}, 1, 0}, {{"/TU", "/DT"}, 0, 1}, {{"/TU", "/DT", "/DR"}, 1, 1},
    };
    for (auto& c : cases) {
        const std::string out = StartUp(c.switches);
        // StartUp hands back only what the stages printed, so a failed stage is looked for in the
        // text.
        EXPECT_EQ(std::string::npos, out.find("ERROR(")) << out;
        EXPECT_EQ(c.bRxOff, ReadUint32(g_hPhysDevs.hBurst, kAttrRxIntOff)) << c.switches.back();
        EXPECT_EQ(c.bTxOff, ReadUint32(g_hPhysDevs.hBurst, kAttrTxIntOff)) << c.switches.back();
        // gtest tears down once per test, so each row does it by hand before the next StartUp.
        // After the last row it runs a second time and must allow that.
        TearDown();
    }
}

// The threshold is read back from the board, not from the options: /H530 comes back as 550, while
// 500 and 0x64, that is 100, come back unchanged.
TEST_F(DeviceStages, EveryLineInterfaceTakesThresholdAmplifierAndComesUp) {
    struct { std::vector<std::string> switches; uint32_t nThreshold, bAmplifier; } cases[] = {
        {{"/TU"}, 500, 0}, {{"/TU", "/A", "/H530"}, 550, 1}, {{"/TU", "/MT", "/H0x64"}, 100, 0},
    };
    for (auto& c : cases) {
        const std::string out = StartUp(c.switches);
        EXPECT_EQ(std::string::npos, out.find("ERROR(")) << out;
        for (int i = 0; i < kLiCount; ++i) {
            EXPECT_EQ(c.nThreshold, ReadUint32(g_hPhysDevs.hLi[i], kAttrThreshold)) << i;
            EXPECT_EQ(c.bAmplifier, ReadUint32(g_hPhysDevs.hLi[i], kAttrAmplifier)) << i;
            // Starts at 0 so that the 1 has to come from the call.
            int32_t nStatus = 0;
            EXPECT_EQ(0, ZemT1E1GetLayer1Status(g_hPhysDevs.hLi[i], &nStatus));
            EXPECT_EQ(1, nStatus) << "Li " << i << " configured and enabled";
        }
        EXPECT_NE(std::string::npos, out.find("Li[7]: RX Input Threshold = " + std::to_string(c.nThreshold) + "\n"));
        TearDown();
    }
}

TEST_F(DeviceStages, BoardNinetyOpensOnlyControllerAndBurst) {
    // No switch gives board type 90; it is set by hand.
    StartUp({"/TU"});
    // StartUp parses switches and would replace a board type set before it, so type 90 is set
    // after this and the create stages are called directly.
    TearDown();
    DemoSetDefaultOptions(&g_Options);
    g_Options.nBoardType = 90;
    VbTestReset("");
    ASSERT_EQ(0, ZemDrvConnectLib());
    testing::internal::CaptureStdout();
    DemoCreateEventQueue();
    DemoCreatePhysicalDevices();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ("Opening Vorn-8-Usb board\n(D) Opening VornController physical device\n"
              "(D) Opening Burst physical device\n",
              out);
    EXPECT_GT(g_hPhysDevs.hVornController, 0);
    EXPECT_GT(g_hPhysDevs.hBurst, 0);
    // 0 and kTssNotOpen are the values TearDown put back, so they still stand only if no stage
    // opened these devices.
    EXPECT_EQ(0, g_hPhysDevs.hOctalLi[0]);
    EXPECT_EQ(0, g_hPhysDevs.hLi[0]);
    EXPECT_EQ(kTssNotOpen, g_hPhysDevs.hTss);
}

}  // namespace

// Line and device control commands in the built program on the virtual board.
// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <string>
#include "support/e2e.h"

namespace {

const std::string kFrozenTime = "time 133540924280090000 frozen\n";
const std::string kStamp = "03-05 06:07:08.009 ";

// Runs /TU with the keys on standard input, on the frozen driver clock; returns the run.
E2eResult RunKeys(const std::string& keys, const std::string& scenario = "") {
    return E2eRunKeys(keys, kFrozenTime + scenario);
}

std::string EraseAll(std::string text, const std::string& what) {
    for (size_t nPos = text.find(what); nPos != std::string::npos; nPos = text.find(what, nPos)) {
        text.erase(nPos, what.size());
    }
    return text;
}

// The line events that resynchronisation and reset make the board post. The event thread prints each
// in two pieces (timestamp, then the text), and either may land anywhere, even inside a command's line:
// take them out.
std::string WithoutEventLines(std::string text) {
    text = EraseAll(text, kStamp);
    for (int i = 0; i < 8; ++i) {
        const std::string li = "E1/T1[" + std::to_string(i) + "] Event: ";
        text = EraseAll(text, li + "Loss of frame alignment\n");
        text = EraseAll(text, li + "Frame alignment regained\n");
    }
    return text;
}


}  // namespace

TEST(LineCommandsE2e, LineStatusShowsOkOrDownPerLi) {
    const E2eResult run = RunKeys("l", "layer1 2 0\nlayer1 5 2\n");
    std::string want = "Key 'l' pressed\n";
    for (int i = 0; i < 8; ++i) {
        want += "Line status of Li #" + std::to_string(i) + " is " + ((i == 2 || i == 5) ? "DOWN" : "OK") + "\n";
    }
    EXPECT_EQ(want + "Key 'q' pressed\n", E2eAfterStartup(run.out).substr(0, want.size() + 16));
    EXPECT_NE(std::string::npos, run.log.find(want));
}

TEST(LineCommandsE2e, FailedStatusCallShowsDown) {
    const E2eResult run = RunKeys("ln", "result ZemT1E1GetLayer1Status 0x80000002 4\n");
    const std::string out = E2eDropErrorLines(E2eAfterStartup(run.out));
    EXPECT_NE(std::string::npos, out.find("Line status of Li #2 is OK\nLine status of Li #3 is <ERROR>DOWN\n"
                                          "Line status of Li #4 is OK\n"))
        << out;
}

TEST(LineCommandsE2e, ResynchAndResetReportEveryLiOnOneLine) {
    const E2eResult run = RunKeys("fF");
    std::string resynch = "Key 'f' pressed\n";
    std::string reset = "Key 'F' pressed\n";
    for (int i = 0; i < 8; ++i) {
        resynch += "Forcing resynchronization on Li #" + std::to_string(i) + "... Done.";
        reset += "Reseting Li #" + std::to_string(i) + "... Done.";
    }
    const std::string out = WithoutEventLines(E2eAfterStartup(run.out));
    EXPECT_EQ(resynch + reset + "Key 'q' pressed\n", out.substr(0, resynch.size() + reset.size() + 16)) << out;
    EXPECT_NE(std::string::npos, WithoutEventLines(run.log).find(resynch + reset));
}

TEST(LineCommandsE2e, LoopbackTakesModeKeysAndTurnsLoopsOffForOthers) {
    const std::string menu = "Set Loopback mode for all Line Interfaces \n"
                             "0: All Line Loops off \n"
                             "1: Line Loop (External highway loop) \n"
                             "2: Remote Loop with Jitter Attenuation On (External highway loop)\n"
                             "3: Remote Loop with Jitter Attenuation Off (External highway loop)\n"
                             "4: Local Loop (Internal highway loop) \n";
    const std::string invalid = "Invalid entry. Turning Loop off (ZEM_T1E1_LOOPS_OFF)\n";
    struct { std::string keys; std::string extra; int nMode; } cases[] = {
        {"p0", "", 0}, {"p3", "", 3}, {"p4", "", 4}, {"p5", invalid, 0}, {"px", invalid, 0},
    };
    for (auto& c : cases) {
        const E2eResult run = RunKeys(c.keys);
        std::string want = "Key 'p' pressed\n" + menu + c.extra;
        for (int i = 0; i < 8; ++i) {
            want += "Setting Loopback mode (" + std::to_string(c.nMode) + ") on Li #" + std::to_string(i) + " \n";
        }
        want += "Done.\nKey 'q' pressed\n";
        EXPECT_EQ(want, E2eAfterStartup(run.out).substr(0, want.size())) << c.keys;
        EXPECT_EQ(std::string::npos, run.out.find("ERROR(")) << c.keys;
        EXPECT_EQ(std::string::npos, run.out.find("Key '" + c.keys.substr(1) + "' pressed"))
            << "the mode key is no command";
    }
}

TEST(LineCommandsE2e, NotificationValueEmptyValidHexAndRefused) {
    const E2eResult run = RunKeys("N\nN8\nN0x10\nN40\nn");
    const std::string out = E2eDropErrorLines(E2eAfterStartup(run.out));
    const std::string want = "Key 'N' pressed\nEnter queue notification value (1-32) [currently 16]: \n"
                             "Key 'N' pressed\nEnter queue notification value (1-32) [currently 16]: 8\n"
                             "New queue notification value is 8\n"
                             "Key 'N' pressed\nEnter queue notification value (1-32) [currently 8]: 0x10\n"
                             "New queue notification value is 16\n"
                             "Key 'N' pressed\nEnter queue notification value (1-32) [currently 16]: 40\n"
                             "<ERROR>New queue notification value is 16\n";
    EXPECT_EQ(0u, out.find(want)) << out;
    // The answers are echoed on the console only.
    const std::string log = E2eDropErrorLines(E2eAfterStartup(run.log));
    EXPECT_EQ(0u, log.find("Key 'N' pressed\nEnter queue notification value (1-32) [currently 16]: "
                           "Key 'N' pressed\nEnter queue notification value (1-32) [currently 16]: "
                           "New queue notification value is 8\n"))
        << log;
}

TEST(LineCommandsE2e, NotificationAfterDisableEnablesTheBurstDevice) {
    // The receive DMA counters move only while the device is enabled: after 200 ms they show transfers
    // when 'N' ran after 'd', and none after 'd' alone.
    const std::string idle = " Starts:\t0x0,\n";
    const E2eResult control = RunKeys("d~200\nz");
    EXPECT_NE(std::string::npos, control.out.find("Burst Recv::\n" + idle)) << control.out;

    const E2eResult run = RunKeys("dN4\n~200\nz");
    const std::string out = E2eAfterStartup(run.out);
    EXPECT_EQ(0u, out.find("Key 'd' pressed\nDisable g_hPhysDevs.hBurst\n"
                           "Key 'N' pressed\nEnter queue notification value (1-32) [currently 16]: 4\n"
                           "New queue notification value is 4\n"))
        << out;
    EXPECT_NE(std::string::npos, out.find("Burst Recv::\n Starts:\t0x")) << out;
    EXPECT_EQ(std::string::npos, out.find("Burst Recv::\n" + idle)) << out;
    EXPECT_EQ(std::string::npos, run.out.find("ERROR("));
}

TEST(LineCommandsE2e, BurstEnableDisableAndSilentDumps) {
    const E2eResult run = RunKeys("edT+-");
    const std::string want = "Key 'e' pressed\nEnable g_hPhysDevs.hBurst\nKey 'd' pressed\nDisable g_hPhysDevs.hBurst\n"
                             "Key 'T' pressed\nKey '+' pressed\nKey '-' pressed\nKey 'q' pressed\n";
    EXPECT_EQ(want, E2eAfterStartup(run.out).substr(0, want.size()));
    EXPECT_EQ(std::string::npos, run.out.find("ERROR("));
}

TEST(LineCommandsE2e, LoopDelayAndSleepLinesReachTheConsoleOnly) {
    const E2eResult run = RunKeys("b\nb3\nB70000\nb-1\n~\n~0x10\n~-5\n");
    const std::string want = "Key 'b' pressed\nEnter number of loop delay count :\nLoop count is 0 \n"
                             "Key 'b' pressed\nEnter number of loop delay count :3\nLoop count is 3 \n"
                             "Key 'B' pressed\nEnter number of loop delay count :70000\nLoop count is 4464 \n"
                             "Key 'b' pressed\nEnter number of loop delay count :-1\nLoop count is 65535 \n"
                             "Key '~' pressed\nEnter milliseconds to sleep :\n"
                             "Key '~' pressed\nEnter milliseconds to sleep :0x10\nSleeping 16 milliseconds\n"
                             "Key '~' pressed\nEnter milliseconds to sleep :-5\nSleeping -5 milliseconds\n"
                             "Key 'q' pressed\n";
    EXPECT_EQ(want, E2eAfterStartup(run.out).substr(0, want.size()));
    const std::string wantLog = "Key 'b' pressed\nKey 'b' pressed\nKey 'B' pressed\nKey 'b' pressed\n"
                                "Key '~' pressed\nKey '~' pressed\nKey '~' pressed\nKey 'q' pressed\n";
    EXPECT_EQ(wantLog, E2eAfterStartup(run.log).substr(0, wantLog.size()));
}

TEST(LineCommandsE2e, TssCommandReportsNoDeviceAndAsksNothing) {
    const E2eResult run = RunKeys("Cd");
    const std::string want = "Key 'C' pressed\nBoard does not support TSS device\nDone.\n"
                             "Key 'd' pressed\nDisable g_hPhysDevs.hBurst\n";
    EXPECT_EQ(0u, E2eAfterStartup(run.out).find(want));
    EXPECT_EQ(0u, E2eAfterStartup(run.log).find(want));
}

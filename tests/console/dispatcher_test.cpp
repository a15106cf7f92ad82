// Key echo, Enter, unknown keys, Li selection, help and quit.
// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <algorithm>
#include <string>
#include "console/dispatcher.h"
#include "core/options.h"
#include "core/switches.h"

namespace {

struct KeyRun {
    std::string out;
    int32_t nResult;
};

KeyRun PressKey(char key) {
    testing::internal::CaptureStdout();
    const int32_t nResult = DemoProcessCommand(key);
    return {testing::internal::GetCapturedStdout(), nResult};
}

const char kUnknown[] = "Unknown command. Press '?' for help, 'q' to quit\n";

}  // namespace

TEST(Dispatcher, EchoFormsAndUnknownReply) {
    DemoSetDefaultOptions(&g_Options);
    struct { int nCode; std::string want; } cases[] = {
        {' ', std::string("Key ' ' pressed\n") + kUnknown},
        {'8', std::string("Key '8' pressed\n") + kUnknown},
        {'9', std::string("Key '9' pressed\n") + kUnknown},
        {'!', std::string("Key '!' pressed\n") + kUnknown},
        {0x7F, std::string("Key '\x7F' pressed\n") + kUnknown},
        {0x1B, std::string("Key 0x1B pressed\n") + kUnknown},
        {0x00, std::string("Key 0x00 pressed\n") + kUnknown},
        {0x0A, std::string("Key 0x0A pressed\n") + kUnknown},
        {0x80, std::string("Key 0xFFFFFF80 pressed\n") + kUnknown},
        {0xE0, std::string("Key 0xFFFFFFE0 pressed\n") + kUnknown},
        {0xFF, std::string("Key 0xFFFFFFFF pressed\n") + kUnknown},
        {13, "\n"},
    };
    for (auto& c : cases) {
        const KeyRun run = PressKey(static_cast<char>(c.nCode));
        EXPECT_EQ(c.want, run.out) << c.nCode;
        EXPECT_EQ(0, run.nResult) << c.nCode;
    }
}

TEST(Dispatcher, QuitKeysReturnOneAfterTheirEcho) {
    for (char key : {'q', 'Q'}) {
        const KeyRun run = PressKey(key);
        EXPECT_EQ(std::string("Key '") + key + "' pressed\n", run.out);
        EXPECT_EQ(1, run.nResult);
    }
}

TEST(Dispatcher, DigitKeysSelectLiBelowLiCountOnly) {
    DemoSetDefaultOptions(&g_Options);
    for (char key = '0'; key <= '7'; ++key) {
        const KeyRun run = PressKey(key);
        EXPECT_EQ(std::string("Key '") + key + "' pressed\nLI#" + std::to_string(key - '0') + " Selected ....\n",
                  run.out);
        EXPECT_EQ(key - '0', g_Options.nActiveLi.load());
    }
    g_Options.nLiCount = 4;
    EXPECT_EQ("Key '5' pressed\n", PressKey('5').out);
    EXPECT_EQ(7, g_Options.nActiveLi.load());
    DemoSetDefaultOptions(&g_Options);
}

TEST(Dispatcher, HelpShowsActiveLiAndLoopState) {
    DemoSetDefaultOptions(&g_Options);
    PressKey('3');
    for (char key : {'?', 'h', 'H'}) {
        const std::string out = PressKey(key).out;
        EXPECT_EQ(0u, out.find(std::string("Key '") + key + "' pressed\nCmd  Synopsis\n===  ========\n")) << key;
        EXPECT_NE(std::string::npos, out.find(" a   Abort Burst[0] Senders and Receivers\n"));
        EXPECT_NE(std::string::npos, out.find(" L   Burst Sender. Toggle loop file sends (currently Off)\n"));
        EXPECT_NE(std::string::npos, out.find(" i/I Read/Write QuadE1T1 device 3\n"));
        EXPECT_NE(std::string::npos, out.find(" m/M Read/Write board controller 32 bit device 3\n"));
        // The PRBS lines come after the lines of old, the last two newest.
        EXPECT_NE(std::string::npos, out.find(" w   Print the Gamma Test error map (Li by TS)\n"
                                              " Y   Insert PRBS Test bit errors at a rate (1e-3 to 1e-9)\n"
                                              " x   PRBS Test patterns also 20, 23 (2^20-1, 2^23-1), QRSS, 1in8, 3in24\n"))
            << out;
        EXPECT_EQ(40, std::count(out.begin(), out.end(), '\n')) << out;
    }
    DemoSetDefaultOptions(&g_Options);
}

// SPDX-License-Identifier: MIT
// Real-time scheduling turned off by the environment: the OS layer refuses it, whoever asks, and says why.
#include <gtest/gtest.h>
#include <cstdlib>
#include <string>
#include <thread>
#include "osa_common.h"
#include "platform/osa.h"

TEST(RealTimeSwitch, VariableSetToAnythingButEmptyOrZeroTurnsRealTimeOff) {
    const struct {
        const char* pszValue;   // null: unset
        bool bOff;
    } cases[] = {{nullptr, false}, {"", false}, {"0", false}, {"1", true}, {"yes", true}};
    for (const auto& c : cases) {
        if (c.pszValue == nullptr) {
            unsetenv(kOsaNoRealTimeVariable);
        } else {
            setenv(kOsaNoRealTimeVariable, c.pszValue, 1);
        }
        char szWhy[80] = "";
        EXPECT_EQ(c.bOff, OsaRealTimeTurnedOff(szWhy, sizeof(szWhy))) << (c.pszValue ? c.pszValue : "unset");
        EXPECT_EQ(c.bOff ? "turned off by VORNBURST_NO_REALTIME" : "", std::string(szWhy));
    }
    // Turned off, the thread is left as it is, even for a user who may have real-time priority.
    setenv(kOsaNoRealTimeVariable, "1", 1);
    int32_t bGranted = -1;
    char szWhy[160] = "";
    std::thread([&] { bGranted = OsaThreadRealTime(10, szWhy, sizeof(szWhy)); }).join();
    EXPECT_EQ(0, bGranted);
    EXPECT_EQ("turned off by VORNBURST_NO_REALTIME", std::string(szWhy));
    unsetenv(kOsaNoRealTimeVariable);
}

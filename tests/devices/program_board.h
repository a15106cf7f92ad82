// In-process start-up on the virtual board: the program's own device stages on a fresh board.
// SPDX-License-Identifier: MIT
#pragma once
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "core/options.h"
#include "core/switches.h"
#include "devices/devices.h"
#include "devices/line_config.h"
#include "platform/osa.h"
#include "platform/zem_drv.h"
#include "vboard.h"

class ProgramBoard : public testing::Test {
protected:
    // Parses the switches, connects a fresh board with the scenario and runs every device stage as
    // start-up does; returns what the stages printed.
    std::string StartUp(const std::vector<std::string>& switches, const char* pszScenario = "") {
        m_args = switches;
        m_args.insert(m_args.begin(), "VornBurstUsb");
        std::vector<char*> argv;
        for (std::string& arg : m_args) argv.push_back(arg.data());
        DemoParseCommandLine(&g_Options, static_cast<int>(argv.size()), argv.data());
        VbTestReset(pszScenario);
        EXPECT_EQ(0, ZemDrvConnectLib());
        testing::internal::CaptureStdout();
        DemoCreateEventQueue();
        DemoCreatePhysicalDevices();
        DemoConfigureE1T1Devices();
        DemoEnablePhysicalDevices();
        DemoSetClockSource();
        DemoConnectDevices();
        DemoPrintBoardIdentity();
        return testing::internal::GetCapturedStdout();
    }

    // Runs a command with its answers scripted ('\n' is Enter); returns what it printed.
    template <typename Fn>
    static std::string Command(const char* pszAnswers, Fn fn) {
        OsaConsoleInput(pszAnswers);
        testing::internal::CaptureStdout();
        fn();
        return testing::internal::GetCapturedStdout();
    }

    static uint32_t ReadUint32(ZEM_HANDLE hObject, uint32_t nAttribute) {
        uint32_t nValue = 0xDEADBEEF;
        EXPECT_EQ(0, ZemDrvGetAttributeValueUint32(hObject, nAttribute, &nValue)) << nAttribute;
        return nValue;
    }

    // The session ends and every handle and option goes back to its start value, so no later test
    // meets this board.
    void TearDown() override {
        VbTestReset(nullptr);
        g_hPhysDevs = PhysDevs{0, {0, 0, 0, 0, 0, 0, 0, 0}, {0, 0}, 0, kTssNotOpen};
        g_hMainQueueEvent = g_hBurstRxQueueEvent = g_hSpareQueueEvent = -1;
        g_hMainQueue = g_hBurstRxQueue = g_hSpareQueue = 0;
        DemoSetDefaultOptions(&g_Options);
    }

    std::vector<std::string> m_args;
};

// Line and board control commands: status, resync, reset, loopback, dumps, TSS, sleep.
// SPDX-License-Identifier: MIT
#include "console/line_commands.h"
#include <cstdint>
#include "core/prompt.h"
#include "core/numbers.h"
#include "core/options.h"
#include "core/output.h"
#include "devices/devices.h"
#include "platform/osa.h"
#include "platform/zem_drv.h"

namespace {

constexpr int32_t kLayer1Up = 1;
constexpr int32_t kLoopModeCount = 5;
constexpr uint32_t kDumpController100 = 100;
constexpr uint32_t kDump101 = 101;
constexpr uint32_t kDumpLoopLow = 0x1000;      // 'b'; 'B' adds 1

}  // namespace

void DemoCmdLineStatus(char) {
    for (int32_t i = 0; i < DemoLiLimit(); ++i) {
        DemoPrint("Line status of Li #%d is ", i);
        // A failed status call leaves 0, so the line reads DOWN: an unknown state is never called OK.
        int32_t nStatus = 0;
        DemoCheckResult(ZemT1E1GetLayer1Status(g_hPhysDevs.hLi[i], &nStatus));
        DemoPrint("%s\n", nStatus == kLayer1Up ? "OK" : "DOWN");
    }
}

void DemoCmdForceResynch(char) {
    for (int32_t i = 0; i < DemoLiLimit(); ++i) {
        DemoPrint("Forcing resynchronization on Li #%d... ", i);
        DemoCheckResult(ZemT1E1ForceResynch(g_hPhysDevs.hLi[i]));
        DemoPrint("Done.");
    }
}

void DemoCmdResetLines(char) {
    for (int32_t i = 0; i < DemoLiLimit(); ++i) {
        DemoPrint("Reseting Li #%d... ", i);
        DemoCheckResult(ZemDrvReset(g_hPhysDevs.hLi[i]));
        DemoPrint("Done.");
    }
}

void DemoCmdLoopback(char) {
    DemoPrint("Set Loopback mode for all Line Interfaces \n");
    DemoPrint("0: All Line Loops off \n");
    DemoPrint("1: Line Loop (External highway loop) \n");
    DemoPrint("2: Remote Loop with Jitter Attenuation On (External highway loop)\n");
    DemoPrint("3: Remote Loop with Jitter Attenuation Off (External highway loop)\n");
    DemoPrint("4: Local Loop (Internal highway loop) \n");
    const char key = static_cast<char>(OsaConsoleGetCh() & 0xFF);
    int32_t nMode = ZEM_T1E1_LOOPS_OFF;
    if (key >= '0' && key < '0' + kLoopModeCount) {
        nMode = key - '0';
    } else {
        DemoPrint("Invalid entry. Turning Loop off (ZEM_T1E1_LOOPS_OFF)\n");
    }
    for (int32_t i = 0; i < DemoLiLimit(); ++i) {
        DemoPrint("Setting Loopback mode (%d) on Li #%d \n", nMode, i);
        DemoCheckResult(ZemT1E1SetLineLoop(g_hPhysDevs.hLi[i], nMode));
    }
    DemoPrint("Done.\n");
}

void DemoCmdDump(char key) {
    // The dumps report nothing; their results are not examined.
    switch (key) {
    case 'T': ZemDrvDbgDump(g_hPhysDevs.hBurst, kDump101); break;
    case '+': ZemDrvDbgDump(g_hPhysDevs.hVornController, kDumpController100); break;
    case '-': ZemDrvDbgDump(g_hPhysDevs.hVornController, kDump101); break;
    default: break;
    }
}

void DemoCmdDumpLoop(char key) {
    DemoConsolePrint("Enter number of loop delay count :");
    int32_t nNumber = 0;
    if (!DemoReadSignedDefault(&nNumber)) return;
    const uint32_t nCode = DemoDumpLoopCode(key, nNumber);
    DemoConsolePrint("Loop count is %d \n", static_cast<int>(nCode >> 16));
    ZemDrvDbgDump(g_hPhysDevs.hVornController, nCode);
}

uint32_t DemoDumpLoopCode(char key, int32_t nNumber) {
    const uint32_t nCount = static_cast<uint32_t>(nNumber) & 0xFFFFu;
    return (nCount << 16) | (kDumpLoopLow + (key == 'B' ? 1u : 0u));
}

void DemoCmdTss(char) {
    if (g_hPhysDevs.hTss == kTssNotOpen) {
        DemoPrint("Board does not support TSS device\n");
        DemoPrint("Done.\n");
        return;
    }
    DemoPrint("Set Constant Byte on Channel\n");
    uint32_t nHighway = 0;
    uint32_t nChannel = 0;
    uint32_t nByte = 0;
    DemoPrint("Highway: ");
    if (!DemoReadUnsignedDefault(&nHighway)) return;
    DemoPrint("Channel: ");
    if (!DemoReadUnsignedDefault(&nChannel)) return;
    DemoPrint("Constant Byte: ");
    if (!DemoReadUnsignedDefault(&nByte)) return;
    DemoCheckResult(ZemBrdTssConstByte(g_hPhysDevs.hTss, static_cast<uint8_t>(nHighway & 0xFFu),
                                       static_cast<uint8_t>(nChannel & 0xFFu), static_cast<uint8_t>(nByte & 0xFFu)));
    DemoPrint("Done.\n");
}

void DemoCmdSleep(char) {
    DemoConsolePrint("Enter milliseconds to sleep :");
    DemoAnswer answer;
    if (!DemoReadAnswer(&answer) || answer.szText[0] == '\0') return;
    const int32_t nMilliseconds = DemoReadSigned(answer.szText);
    DemoConsolePrint("Sleeping %d milliseconds\n", nMilliseconds);
    // A negative count returns at once.
    OsaThreadSleep(nMilliseconds);
}

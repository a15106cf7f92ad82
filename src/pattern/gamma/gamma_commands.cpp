// Gamma test commands: switching the test on and off, clearing it, and its two reports.
// SPDX-License-Identifier: MIT
#include "pattern/gamma/gamma_commands.h"
#include <cstdint>
#include <cstdio>
#include "pattern/gamma/gamma.h"
#include "burst/receiver.h"
#include "core/output.h"
#include "devices/devices.h"
#include "pattern/pattern_tests.h"
#include "platform/osa.h"
#include "platform/zem_drv.h"
#include "stats/stats_thread.h"

namespace {

constexpr uint32_t kAttrRxStarts = DemoBurstAttribute(kBurstRecv, kBurstStarts);
constexpr uint32_t kAttrRxCompletes = DemoBurstAttribute(kBurstRecv, kBurstCompletes);
constexpr int32_t kGammaStartWaitMs = 1500;
constexpr int32_t kLivenessWaitMs = 10;
constexpr int32_t kCondensedRow = 32;

bool DemoGammaReportAllowed(const char* pszNotRunning) {
    const BurstReceiverState& record = g_BurstReceiver[0];
    if (record.bRunning.load() == 0) {
        DemoPrint("%s", pszNotRunning);
        return false;
    }
    if (record.bGammaMode.load() == 0) {
        DemoPrint("Gamma Test Mode is not enabled\n");
        return false;
    }
    return true;
}

}  // namespace

void DemoGammaSwitch(void) {
    DemoGammaToggle();
    // The first frames checked after switching on meet expected bytes of 0; by the end of the wait the
    // expected bytes follow the pattern and the clear below discards those start-up errors.
    OsaThreadSleep(kGammaStartWaitMs);
    DemoGammaClear();
}

void DemoGammaClear(void) {
    DemoGammaResetCounters();
    DemoPatternCleared();
    DemoPrint("Burst Receiver Hwy[%d] Gamma Test Results are now reset to zero\n", 0);
}

void DemoCmdGamma(char) { DemoGammaSwitch(); }

void DemoCmdGammaClear(char) { DemoGammaClear(); }

void DemoCmdGammaCondensed(char) {
    if (!DemoGammaReportAllowed(
            "Burst Receiver Threads are not running. Start them with 'g', may need to abort previous busrt activity\n")) {
        return;
    }
    // The results are not reported, but a failed read is never taken as progress: whatever it left in
    // its reading, the check then says the hardware is not receiving.
    uint32_t nStartsBefore = 0;
    uint32_t nCompletesBefore = 0;
    bool bReadsOk = ZemDrvGetAttributeValueUint32(g_hPhysDevs.hBurst, kAttrRxStarts, &nStartsBefore) >= 0;
    bReadsOk = ZemDrvGetAttributeValueUint32(g_hPhysDevs.hBurst, kAttrRxCompletes, &nCompletesBefore) >= 0 && bReadsOk;
    DemoPrint("Burst Receiver Hwy[%d] Gamma Test Results (Condensed Form):\n", 0);
    int32_t errors[kFrameBytes];
    DemoGammaSnapshot(errors);
    for (int32_t nRow = 0; nRow < kFrameBytes; nRow += kCondensedRow) {
        char szRow[64];
        int nLen = std::snprintf(szRow, sizeof(szRow), "TS[%.3d] ", nRow);
        for (int32_t p = nRow; p < nRow + kCondensedRow; ++p) {
            if (p % 4 == 0) szRow[nLen++] = ' ';
            if (p % 8 == 0) szRow[nLen++] = ' ';
            szRow[nLen++] = errors[p] > 9 ? '*' : static_cast<char>('0' + errors[p]);
        }
        szRow[nLen] = '\0';
        DemoPrint("%s\n", szRow);
    }
    DemoPrint("\n");
    OsaThreadSleep(kLivenessWaitMs);
    uint32_t nStartsAfter = 0;
    uint32_t nCompletesAfter = 0;
    bReadsOk = ZemDrvGetAttributeValueUint32(g_hPhysDevs.hBurst, kAttrRxStarts, &nStartsAfter) >= 0 && bReadsOk;
    bReadsOk = ZemDrvGetAttributeValueUint32(g_hPhysDevs.hBurst, kAttrRxCompletes, &nCompletesAfter) >= 0 && bReadsOk;
    DemoPrint("\n");
    if (bReadsOk && nStartsAfter != nStartsBefore && nCompletesAfter != nCompletesBefore) {
        DemoPrint("Burst start is receiving data OK\n");
    } else {
        DemoPrint("Error HW is not receiving data check burst stats\n");
    }
    if (DemoBuffersReceived() == 0) {
        DemoPrint("\n");
        DemoPrint("Error Burst event counter is 0, no data\n");
    } else {
        DemoPrint("Burst event counter is OK\n");
    }
}

void DemoCmdGammaVerbose(char) {
    if (!DemoGammaReportAllowed("Burst Receiver Threads are not running. Start them with 'r' or 'R'\n")) return;
    DemoPrint("Burst Receiver Hwy[%d] Gamma Test Results (Verbose Form):\n", 0);
    int32_t errors[kFrameBytes];
    DemoGammaSnapshot(errors);
    for (int32_t p = 0; p < kFrameBytes; ++p) DemoPrint("Hwy[%.1d] TS%.3d:  %d\n", 0, p, errors[p]);
}

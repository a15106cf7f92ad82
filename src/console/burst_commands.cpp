// Burst device commands: enable, disable and the queue notification value.
// SPDX-License-Identifier: MIT
#include "console/burst_commands.h"
#include <cstdint>
#include "burst/receiver.h"
#include "core/prompt.h"
#include "core/numbers.h"
#include "core/output.h"
#include "devices/devices.h"
#include "platform/osa.h"
#include "platform/zem_drv.h"

void DemoCmdNotify(char) {
    uint32_t nValue = 0;
    DemoCheckResult(ZemDrvGetAttributeValueUint32(g_hPhysDevs.hBurst, ZEM_ATTR_BURST_NOTIFY, &nValue));
    DemoPrint("Enter queue notification value (1-32) [currently %d]: ", static_cast<int>(nValue));
    DemoAnswer answer;
    if (!DemoReadAnswer(&answer) || answer.szText[0] == '\0') return;
    const int32_t nNew = DemoReadSigned(answer.szText);
    DemoCheckResult(ZemDrvDisable(g_hPhysDevs.hBurst, 0, kEnableTimeoutMs));
    DemoCheckResult(
        ZemDrvSetAttributeValueUint32(g_hPhysDevs.hBurst, ZEM_ATTR_BURST_NOTIFY, static_cast<uint32_t>(nNew)));
    DemoCheckResult(ZemDrvEnable(g_hPhysDevs.hBurst, 0, kEnableTimeoutMs));
    nValue = 0;
    DemoCheckResult(ZemDrvGetAttributeValueUint32(g_hPhysDevs.hBurst, ZEM_ATTR_BURST_NOTIFY, &nValue));
    DemoPrint("New queue notification value is %d\n", static_cast<int>(nValue));
    // The receiver weighs each receive event by the frames behind it.
    DemoBurstTakeNotifyValue(nValue);
}

void DemoCmdBurstEnable(char) { DemoBurstDeviceEnable(); }

void DemoCmdBurstDisable(char) { DemoBurstDeviceDisable(); }

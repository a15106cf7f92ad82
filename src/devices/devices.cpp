// Event queues, physical devices, clock source, pipes and board identity.
// SPDX-License-Identifier: MIT
#include "devices/devices.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include "core/options.h"
#include "core/output.h"
#include "core/result.h"
#include "platform/osa.h"

ZEM_HANDLE g_hMainQueueEvent = -1;
ZEM_HANDLE g_hMainQueue = 0;
std::atomic<int32_t> g_nBurstNotifyValue{kDefaultBurstNotifyValue};
ZEM_HANDLE g_hBurstRxQueueEvent = -1;
ZEM_HANDLE g_hBurstRxQueue = 0;
ZEM_HANDLE g_hSpareQueueEvent = -1;
ZEM_HANDLE g_hSpareQueue = 0;

namespace {

constexpr uint32_t kQueueEntries = 128;
constexpr uint32_t kStatusNoEventNeeded = 0x80000006u;
constexpr uint32_t kClockIdAll = 3;
constexpr uint32_t kPipeBytes = 2048;
constexpr uint32_t kPipeMapBytes = 32;
constexpr uint32_t kPipeDirection = 1;
constexpr int32_t kPipeAllChannels = -1;
// Used when the library cannot say how long an identity text is, or the buffer cannot be had.
constexpr uint32_t kIdentityFallbackBytes = 256;
// Identity texts are a line or a few; a larger size from the library is taken as a fault and cut.
constexpr uint32_t kIdentityMaxBytes = 65536;

// Creates an event for a queue. A library that needs no signalling event answers status 0x80000006:
// the queue is then created with event 0 and polled.
int32_t DemoCreateQueueEvent(ZEM_HANDLE* phEvent) {
    const int32_t nResult = ZemDrvCreateEvent(phEvent);
    if (ResultStatus(nResult) == kStatusNoEventNeeded) {
        *phEvent = 0;
        return 0;
    }
    return nResult;
}

void DemoCreateQueue(ZEM_HANDLE* phEvent, ZEM_HANDLE* phQueue) {
    // A failure is reported like the main event's; when the operator goes on, the queue is created
    // with whatever the slot holds and a bad event makes that creation fail visibly as well.
    DemoCheckCall("ZemDrvCreateEvent", DemoCreateQueueEvent(phEvent));
    DemoCheckCall("ZemDrvCreateEventQueue", ZemDrvCreateEventQueue(kQueueEntries, *phEvent, phQueue));
}

void DemoOpenDevice(ZEM_HANDLE hParent, uint32_t nType, uint32_t nIndex, ZEM_HANDLE* phDevice) {
    DemoCheckCall("ZemDrvOpenPhysicalDevice",
                  ZemDrvOpenPhysicalDevice(hParent, nType, nIndex, nIndex, g_hMainQueue, phDevice));
}

void DemoConnectPipe(ZEM_HANDLE hLi) {
    uint8_t map[kPipeMapBytes];
    std::memset(map, 0xFF, sizeof(map));
    ZEM_HANDLE hPipe = 0;
    DemoCheckCall("ZemDrvCreatePipe", ZemDrvCreatePipe(kPipeBytes, &hPipe));
    DemoCheckCall("ZemDrvConnectPipe",
                  ZemDrvConnectPipe(hPipe, kPipeDirection, hLi, kPipeAllChannels, map, sizeof(map)));
}

// One identity text. The buffer has the size the library reports; when that size is not known (failed
// query, or 0) or the allocation fails, the fixed buffer stands in, and an implausible size is cut.
// The text always ends at the buffer's end, so a library that fills it without a terminator is never
// read past.
struct IdentityText {
    char* pszText;
    char szFallback[kIdentityFallbackBytes];
};

void DemoReadIdentityText(uint32_t nAttribute, IdentityText* pText) {
    uint32_t nType = 0;
    uint32_t cbSize = 0;
    uint32_t nFlags = 0;
    const int32_t nSizeResult =
        ZemDrvGetAttributeType(g_hPhysDevs.hVornController, nAttribute, &nType, &cbSize, &nFlags);
    DemoCheckCall("ZemDrvGetAttributeType", nSizeResult);
    if (nSizeResult < 0 || cbSize == 0) cbSize = kIdentityFallbackBytes;
    if (cbSize > kIdentityMaxBytes) cbSize = kIdentityMaxBytes;

    pText->pszText = static_cast<char*>(std::calloc(cbSize, 1));
    if (pText->pszText == nullptr) {
        std::memset(pText->szFallback, 0, sizeof(pText->szFallback));
        pText->pszText = pText->szFallback;
        cbSize = sizeof(pText->szFallback);
    }
    DemoCheckCall("ZemDrvGetAttributeValueSz",
                  ZemDrvGetAttributeValueSz(g_hPhysDevs.hVornController, nAttribute, pText->pszText, cbSize));
    pText->pszText[cbSize - 1] = '\0';
}

void DemoFreeIdentityText(IdentityText* pText) {
    if (pText->pszText != pText->szFallback) std::free(pText->pszText);
    pText->pszText = nullptr;
}

}  // namespace

void DemoCreateEventQueue(void) {
    DemoCheckCall("ZemDrvCreateEvent", DemoCreateQueueEvent(&g_hMainQueueEvent));
    DemoCheckCall("ZemDrvCreateEventQueue", ZemDrvCreateEventQueue(kQueueEntries, g_hMainQueueEvent, &g_hMainQueue));
    DemoCreateQueue(&g_hBurstRxQueueEvent, &g_hBurstRxQueue);
    DemoCreateQueue(&g_hSpareQueueEvent, &g_hSpareQueue);
    DemoCheckCall("ZemDrvEnable", ZemDrvEnable(g_hMainQueue, 0, kEnableTimeoutMs));
    DemoCheckCall("ZemDrvEnable", ZemDrvEnable(g_hBurstRxQueue, 0, kEnableTimeoutMs));
    DemoCheckCall("ZemDrvEnable", ZemDrvEnable(g_hSpareQueue, 0, kEnableTimeoutMs));
}

void DemoCreatePhysicalDevices(void) {
    const uint32_t nBoardType = static_cast<uint32_t>(g_Options.nBoardType);
    if (g_Options.nBoardType == kBoardVorn8MUsb) {
        DemoPrint("Opening Vorn-8M-Usb board\n");
    } else if (g_Options.nBoardType == kBoardVorn8Usb) {
        DemoPrint("Opening Vorn-8-Usb board\n");
    } else {
        DemoPrint("Board Type (%d) not supported by this demo program\n", g_Options.nBoardType);
        OsaConsoleExit();
        DemoEndProcess(1);
    }

    DemoPrint("(D) Opening VornController physical device\n");
    DemoCheckCall("ZemDrvOpenPhysicalDevice",
                  ZemDrvOpenPhysicalDevice(0, nBoardType, g_Options.nBoardNumber, g_Options.nBoardNumber,
                                             g_hMainQueue, &g_hPhysDevs.hVornController));

    if (g_Options.nBoardType == kBoardVorn8MUsb) {
        DemoPrint("(D) Opening QuadLi[%d] physical device\n", 0);
        DemoOpenDevice(g_hPhysDevs.hVornController, ZEM_DEVTYPE_QUAD_LI, 0, &g_hPhysDevs.hOctalLi[0]);
        DemoPrint("Configure Vorn-8-Usb for data transmit and receive on 4 Lis\n");
        DemoPrint("(D) Setting QuadLi[%d] attribute: ZEM_ATTR_BRD_MONITOR_ONLY = ZEM_FALSE\n", 0);
        DemoCheckCall("ZemDrvSetAttributeValueBool",
                      ZemDrvSetAttributeValueBool(g_hPhysDevs.hVornController, ZEM_ATTR_BRD_MONITOR_ONLY, ZEM_FALSE));
        for (int32_t i = 0; i < kLiCount; ++i) {
            DemoPrint("(D) Opening OctalLi[%d].Li[%d] physical device\n", 0, i);
            DemoOpenDevice(g_hPhysDevs.hOctalLi[0], ZEM_DEVTYPE_LI, static_cast<uint32_t>(i), &g_hPhysDevs.hLi[i]);
        }
    }

    DemoPrint("(D) Opening Burst physical device\n");
    DemoOpenDevice(g_hPhysDevs.hVornController, ZEM_DEVTYPE_BURST, 0, &g_hPhysDevs.hBurst);
    // The receiver weighs each receive event by the frames behind it: the board's value, not an assumed one.
    uint32_t nNotify = 0;
    const int32_t nResult = ZemDrvGetAttributeValueUint32(g_hPhysDevs.hBurst, ZEM_ATTR_BURST_NOTIFY, &nNotify);
    DemoCheckCall("ZemDrvGetAttributeValueUint32", nResult);
    if (nResult >= 0) DemoBurstTakeNotifyValue(nNotify);
    if (g_Options.bDisableBurstRx != 0) {
        DemoPrint("Burst RX interrupts will be turned off when the Burst device is enabled\n");
        DemoCheckCall("ZemDrvSetAttributeValueBool",
                      ZemDrvSetAttributeValueBool(g_hPhysDevs.hBurst, ZEM_ATTR_BURST_RX_INT_OFF, ZEM_TRUE));
    }
    if (g_Options.bDisableBurstTx != 0) {
        DemoPrint("Burst TX interrupts will be turned off when the Burst device is enabled\n");
        DemoCheckCall("ZemDrvSetAttributeValueBool",
                      ZemDrvSetAttributeValueBool(g_hPhysDevs.hBurst, ZEM_ATTR_BURST_TX_INT_OFF, ZEM_TRUE));
    }
}

void DemoBurstTakeNotifyValue(uint32_t nValue) {
    if (nValue >= 1 && nValue <= static_cast<uint32_t>(kMaxBurstNotifyValue)) {
        g_nBurstNotifyValue.store(static_cast<int32_t>(nValue));
    }
}

void DemoEnablePhysicalDevices(void) {
    DemoPrint("Enable g_hPhysDevs.hVornController\n");
    DemoCheckCall("ZemDrvEnable", ZemDrvEnable(g_hPhysDevs.hVornController, 0, kEnableTimeoutMs));
    for (int32_t i = 0; i < DemoLiLimit(); ++i) {
        DemoPrint("Enable g_hPhysDevs.hLi[%d]\n", i);
        DemoCheckCall("ZemDrvEnable", ZemDrvEnable(g_hPhysDevs.hLi[i], 0, kEnableTimeoutMs));
    }
}

int32_t DemoLiLimit(void) { return g_Options.nLiCount < kLiCount ? g_Options.nLiCount : kLiCount; }

void DemoClockSourceLabel(int32_t nClockSource, char* pszLabel, size_t cbLabel) {
    if (nClockSource == 0) {
        std::snprintf(pszLabel, cbLabel, "%s", "Internal");
    } else if (nClockSource == 3) {
        std::snprintf(pszLabel, cbLabel, "%s", "H.100 A-Clocks (ETCF mode)");
    } else if (nClockSource >= 10 && nClockSource <= 17) {
        std::snprintf(pszLabel, cbLabel, "Line Interface %d", nClockSource - 10);
    } else {
        std::snprintf(pszLabel, cbLabel, "%s", "Unknown");
    }
}

void DemoSetClockSource(void) {
    char szLabel[64];
    DemoClockSourceLabel(g_Options.nClockSource, szLabel, sizeof(szLabel));
    DemoPrint("Clock Source: %s\n", szLabel);
    DemoCheckCall("ZemBrdSetClocks", ZemBrdSetClocks(g_hPhysDevs.hVornController, kClockIdAll, g_Options.nClockSource));
}

void DemoConnectDevices(void) {
    DemoConnectPipe(g_hPhysDevs.hLi[0]);
    DemoConnectPipe(g_hPhysDevs.hLi[1]);
}

char g_szBoardIdentity[160] = "";
char g_szBoardSerial[64] = "";

namespace {

// The serial as the results name the board by: the text up to its first line end, without the blanks
// around it (a serial text may carry its own line end).
void DemoKeepSerial(const char* pszSerial) {
    const char* pszAt = pszSerial;
    while (*pszAt == ' ' || *pszAt == '\t') ++pszAt;
    size_t cbSerial = std::strcspn(pszAt, "\r\n");
    while (cbSerial > 0 && (pszAt[cbSerial - 1] == ' ' || pszAt[cbSerial - 1] == '\t')) --cbSerial;
    if (cbSerial >= sizeof(g_szBoardSerial)) cbSerial = sizeof(g_szBoardSerial) - 1;
    std::memcpy(g_szBoardSerial, pszAt, cbSerial);
    g_szBoardSerial[cbSerial] = '\0';
}

}  // namespace

void DemoPrintBoardIdentity(void) {
    IdentityText text;
    DemoReadIdentityText(ZEM_ATTR_BRD_SERIAL, &text);
    DemoPrint("Board Serial Number: %s\n", text.pszText);
    DemoKeepSerial(text.pszText);
    std::string identity = std::string("serial ") + text.pszText;
    DemoFreeIdentityText(&text);
    DemoReadIdentityText(ZEM_ATTR_BRD_BUILD, &text);
    DemoPrint("Board Build Number: %s\n", text.pszText);
    identity += std::string(", build ") + text.pszText;
    DemoFreeIdentityText(&text);
    std::snprintf(g_szBoardIdentity, sizeof(g_szBoardIdentity), "%s", identity.c_str());
    // The CPLD text carries its own line ends.
    DemoReadIdentityText(ZEM_ATTR_BRD_CPLD, &text);
    DemoPrint("CPLD Build:\n%s", text.pszText);
    DemoFreeIdentityText(&text);
}

void DemoBurstDeviceEnable(void) {
    DemoPrint("Enable g_hPhysDevs.hBurst\n");
    DemoCheckCall("ZemDrvEnable", ZemDrvEnable(g_hPhysDevs.hBurst, 0, kEnableTimeoutMs));
}

void DemoBurstDeviceDisable(void) {
    DemoPrint("Disable g_hPhysDevs.hBurst\n");
    DemoCheckCall("ZemDrvDisable", ZemDrvDisable(g_hPhysDevs.hBurst, 0, kEnableTimeoutMs));
}

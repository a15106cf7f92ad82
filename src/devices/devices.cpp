// Event queues, physical devices, clock source, pipes and board identity.
#include "devices/devices.h"
#include <cstdio>
#include "core/output.h"

PhysDevs g_hPhysDevs = {0, {0, 0, 0, 0, 0, 0, 0, 0}, {0, 0}, 0, kTssNotOpen};
ZEM_HANDLE g_hMainQueueEvent = -1;
ZEM_HANDLE g_hMainQueue = 0;
ZEM_HANDLE g_hBurstRxQueueEvent = -1;
ZEM_HANDLE g_hBurstRxQueue = 0;
ZEM_HANDLE g_hSpareQueueEvent = -1;
ZEM_HANDLE g_hSpareQueue = 0;

void DemoCreateEventQueue(void) {}
void DemoCreatePhysicalDevices(void) {}
void DemoEnablePhysicalDevices(void) {}
void DemoSetClockSource(void) {}
void DemoConnectDevices(void) {}
void DemoPrintBoardIdentity(void) {}

void DemoClockSourceLabel(int32_t nClockSource, char* pszLabel, size_t cbLabel) {
    (void)nClockSource;
    std::snprintf(pszLabel, cbLabel, "Unknown");
}

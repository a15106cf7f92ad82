// Event queues, physical devices, clock source, pipes and board identity.
// SPDX-License-Identifier: MIT
#pragma once
#include <atomic>
#include <cstdint>
#include "core/board.h"
#include "platform/zem_drv.h"

constexpr int32_t kEnableTimeoutMs = 5000;   // timeout of every enable and disable call

// Written by the start-up stages before any thread starts; read-only afterwards (g_hPhysDevs too).
extern ZEM_HANDLE g_hMainQueueEvent;
extern ZEM_HANDLE g_hMainQueue;
extern ZEM_HANDLE g_hBurstRxQueueEvent;
extern ZEM_HANDLE g_hBurstRxQueue;
extern ZEM_HANDLE g_hSpareQueueEvent;
extern ZEM_HANDLE g_hSpareQueue;

void DemoCreateEventQueue(void);
void DemoCreatePhysicalDevices(void);
void DemoEnablePhysicalDevices(void);
void DemoSetClockSource(void);
void DemoConnectDevices(void);
void DemoPrintBoardIdentity(void);
// "serial <text>, build <text>" as DemoPrintBoardIdentity read it; empty before. Written once on the
// console thread before the event threads start, read-only afterwards.
extern char g_szBoardIdentity[160];
// The serial alone, its first line without surrounding blanks ("VB8MU-0000001"); empty before. Written
// and read as g_szBoardIdentity.
extern char g_szBoardSerial[64];

// Enables (disables) the Burst device, with its line; the result goes through DemoCheckResult.
void DemoBurstDeviceEnable(void);
void DemoBurstDeviceDisable(void);

// The Burst device's queue notification value (transfers per receive event, 1-32): read from the board
// when the device is opened and by the notification command; the default until then and whenever a read
// fails or gives a value outside 1-32. Written on the console thread; read by the receive thread.
constexpr int32_t kDefaultBurstNotifyValue = 16;
constexpr int32_t kMaxBurstNotifyValue = 32;
extern std::atomic<int32_t> g_nBurstNotifyValue;
// Takes a value read from the board: 1-32 becomes the notification value, any other leaves it.
void DemoBurstTakeNotifyValue(uint32_t nValue);

// How many hLi entries the per-Li steps walk: nLiCount, never more than the table holds.
int32_t DemoLiLimit(void);

// Label of a clock source value ("Internal", "Line Interface 3", ...) into a buffer of cbLabel.
void DemoClockSourceLabel(int32_t nClockSource, char* pszLabel, size_t cbLabel);

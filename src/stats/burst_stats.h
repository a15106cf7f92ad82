// Burst statistics snapshot thread and the receive/send reports.
// SPDX-License-Identifier: MIT
#pragma once
#include <atomic>
#include <cstdint>
#include "stats/stats_thread.h"

// Set by the first 'z'/'Z', cleared by the shutdown; polled by the snapshot thread.
extern std::atomic<int32_t> g_bBurstStatsThread;

// Snapshot of both directions' counters, receive then send (34 words). Written word by word by
// DemoReadBurstStatsThread, read by 'z' and 'Z' on the console thread.
struct BurstStatsSnapshot {
    BurstDirectionStats aDirection[2];  // indexed by BurstDirection
};
extern BurstStatsSnapshot g_BurstStats;

// Refreshes g_BurstStats about every 1.3 s while g_bBurstStatsThread is set and g_bQuit is clear.
uint32_t DemoReadBurstStatsThread(void* pArg);
// The report of one direction as 'z' ('Z') prints it, from values taken from the snapshot.
void DemoPrintBurstStatsReport(BurstDirection nDirection, const BurstCounterValues& values);
void DemoCmdBurstStatsRecv(char key);  // z
void DemoCmdBurstStatsSend(char key);  // Z

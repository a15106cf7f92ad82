// Burst statistics snapshot thread and the receive/send reports.
#pragma once
#include <atomic>
#include <cstdint>

// Set by the first 'z'/'Z', cleared by the shutdown; polled by the snapshot thread.
extern std::atomic<int32_t> g_bBurstStatsThread;

uint32_t DemoReadBurstStatsThread(void* pArg);
void DemoCmdBurstStatsRecv(char key);  // z
void DemoCmdBurstStatsSend(char key);  // Z

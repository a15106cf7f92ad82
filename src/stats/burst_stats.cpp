// Burst statistics snapshot thread and the receive/send reports.
#include "stats/burst_stats.h"
#include "console/dispatcher.h"

std::atomic<int32_t> g_bBurstStatsThread{0};

uint32_t DemoReadBurstStatsThread(void*) { return 0; }
void DemoCmdBurstStatsRecv(char) { DemoUnknownCommand(); }
void DemoCmdBurstStatsSend(char) { DemoUnknownCommand(); }

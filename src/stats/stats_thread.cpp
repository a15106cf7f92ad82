// Buffer usage statistics thread: DMA counters of both directions and the frame rate, once a second.
#include "stats/stats_thread.h"
#include "console/dispatcher.h"

std::atomic<int32_t> g_bStatsThread{0};

uint32_t DemoStatsThread(void*) { return 0; }
void DemoCmdStatsToggle(char) { DemoUnknownCommand(); }

// Buffer usage statistics thread: DMA counters of both directions and the frame rate, once a second.
#pragma once
#include <atomic>
#include <cstdint>

// Toggled by 't' on the console thread, cleared by the shutdown; polled by the statistics thread.
extern std::atomic<int32_t> g_bStatsThread;

uint32_t DemoStatsThread(void* pArg);
void DemoCmdStatsToggle(char key);    // t

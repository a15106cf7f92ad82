// Main event thread: drains the main queue, routes Burst events, prints the others.
// SPDX-License-Identifier: MIT
#pragma once
#include <atomic>
#include <cstdint>
#include "platform/zem_drv.h"

// Cleared once by the shutdown sequence; polled by both event threads.
extern std::atomic<int32_t> g_bThreadsRun;
// Only the main event thread touches it.
extern int32_t g_nBurstEventsSeen;

uint32_t DemoIdleFunction(void* pArg);
// Prints a line-interface event, one Burst event in 5000 of the codes the threads do not serve, or an
// event of an unknown object; every one is shown to the event watch too.
void DemoPrintEvent(const EventData* pEvent);

// Sees every event that DemoPrintEvent gets, on the main event thread, with the text it looked up for
// printing (null when it looked up none, as for an unknown object, or the library had none): the layer above
// that judges a run keeps its own count, and the event thread makes the driver calls it always made.
using DemoEventWatch = void (*)(const EventData* pEvent, const char* pszText);
// Installs the watch (null: none); from any thread.
void DemoSetEventWatch(DemoEventWatch pfnWatch);

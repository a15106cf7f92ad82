// Main event thread: drains the main queue, routes Burst events, prints the others.
#include "events/event_thread.h"

int32_t g_nBurstEventsSeen = 0;

uint32_t DemoIdleFunction(void* pArg) {
    (void)pArg;
    return 0;
}
void DemoPrintEvent(const EventData* pEvent) { (void)pEvent; }

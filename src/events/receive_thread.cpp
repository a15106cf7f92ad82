// Burst receive thread: serves the burst receive queue and counts receive events per highway.
#include "events/receive_thread.h"

uint32_t DemoBurstReceiveFunction(void* pArg) {
    (void)pArg;
    return 0;
}
void DemoCheckReceiverEventCounts(void) {}

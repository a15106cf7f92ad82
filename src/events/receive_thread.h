// Burst receive thread: serves the burst receive queue and counts receive events per highway.
#pragma once
#include <cstdint>

uint32_t DemoBurstReceiveFunction(void* pArg);
void DemoCheckReceiverEventCounts(void);

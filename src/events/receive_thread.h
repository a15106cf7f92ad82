// Burst receive thread: serves the burst receive queue and counts receive events per highway.
// SPDX-License-Identifier: MIT
#pragma once
#include <cstdint>
#include "platform/zem_drv.h"

uint32_t DemoBurstReceiveFunction(void* pArg);
// Reports the highways that counted two or more events once every receiver runs, then starts the
// counts afresh. Burst receive thread only.
void DemoCheckReceiverEventCounts(void);
// One event taken from the burst receive queue: runs the receiver and counts the event for its
// highway. An event whose source id has no receiver record is not counted. Burst receive thread only.
void DemoServeBurstRxEvent(const EventData* pEvent);

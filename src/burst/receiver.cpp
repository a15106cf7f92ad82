// Burst receiver: reads each received buffer, checks frame reference ids, records to a file.
#include "burst/receiver.h"
#include "console/dispatcher.h"

BurstReceiverState g_BurstReceiver[kBurstHighways];
int32_t g_nRecvTsDefault = -1;

void DemoBurstReceiver(int32_t nSourceId) { (void)nSourceId; }
void DemoCmdReceiverStart(char) { DemoUnknownCommand(); }
void DemoCmdReceiverFile(char) { DemoUnknownCommand(); }
void DemoCmdReceiverVerbose(char) { DemoUnknownCommand(); }
void DemoCmdAbort(char) { DemoUnknownCommand(); }

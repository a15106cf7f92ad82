// Burst sender: fills the 32 KiB transmit buffer for each transmit event.
#include "burst/sender.h"
#include "console/dispatcher.h"

BurstSenderState g_BurstSender[kBurstHighways];
int32_t g_nSendLiDefault = 0;
int32_t g_nSendTsDefault = 1;

void DemoBurstSender(int32_t nSourceId) { (void)nSourceId; }
void DemoCmdSenderCounting(char) { DemoUnknownCommand(); }
void DemoCmdSenderFile(char) { DemoUnknownCommand(); }
void DemoCmdSenderFixed(char) { DemoUnknownCommand(); }
void DemoCmdSenderLoop(char) { DemoUnknownCommand(); }
void DemoCmdSenderVerbose(char) { DemoUnknownCommand(); }
void DemoCmdSendZeroBuffer(char) { DemoUnknownCommand(); }
void DemoSenderStartGamma(void) {}
void DemoSenderAbort(void) {}

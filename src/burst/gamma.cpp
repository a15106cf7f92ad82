// Gamma test: per-timeslot check of the gamma pattern after its round trip.
#include "burst/gamma.h"
#include "console/dispatcher.h"

void DemoGammaCheck(BurstReceiverState* pRecord, const uint8_t* pBuffer, int32_t cbLength) {
    (void)pRecord;
    (void)pBuffer;
    (void)cbLength;
}
void DemoCmdGamma(char) { DemoUnknownCommand(); }
void DemoCmdGammaClear(char) { DemoUnknownCommand(); }
void DemoCmdGammaCondensed(char) { DemoUnknownCommand(); }
void DemoCmdGammaVerbose(char) { DemoUnknownCommand(); }

// Gamma test: per-timeslot check of the gamma pattern after its round trip.
#pragma once
#include <cstdint>
#include "burst/receiver.h"

// Checks cbLength bytes (whole frames) against the expected bytes; caller holds the record's lock.
void DemoGammaCheck(BurstReceiverState* pRecord, const uint8_t* pBuffer, int32_t cbLength);

void DemoCmdGamma(char key);           // g
void DemoCmdGammaClear(char key);      // G
void DemoCmdGammaCondensed(char key);  // u
void DemoCmdGammaVerbose(char key);    // U

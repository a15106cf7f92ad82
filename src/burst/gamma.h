// Gamma test: per-timeslot check of the gamma pattern after its round trip.
// SPDX-License-Identifier: MIT
#pragma once
#include <cstdint>
#include "burst/receiver.h"

// Checks cbLength bytes (whole frames) against the expected bytes; caller holds the record's lock.
void DemoGammaCheck(BurstReceiverState* pRecord, const uint8_t* pBuffer, int32_t cbLength)
    DEMO_REQUIRES(pRecord->lock);

// Starts the gamma sender of highway 0 and switches the receiver's check on (clearing it) or off, with
// their lines; a receiver that is not running is said so and left alone.
void DemoGammaToggle(void);
// Clears the error counters and the count of buffers received of highway 0.
void DemoGammaResetCounters(void);
// The gamma seconds of a Li as if the measurement ended now (the second under way counted); caller
// holds the record's lock.
G821Figures DemoGammaLiSeconds(const BurstReceiverState& record, int32_t nLi) DEMO_REQUIRES(record.lock);
// Copies the error counters (kFrameBytes) under the record's lock; reports print them without it.
void DemoGammaSnapshot(int32_t* pErrors);
// Buffers received on highway 0 since the last clear.
uint32_t DemoBuffersReceived(void);

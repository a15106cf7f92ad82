// Gamma test: per-timeslot check of the gamma pattern after its round trip.
// SPDX-License-Identifier: MIT
#pragma once
#include <atomic>
#include <cstdint>
#include "burst/receiver.h"
#include "core/lock.h"
#include "pattern/g821.h"

// The gamma test's seconds per Li as G.821 counts them: a second with a gamma error on the Li is errored;
// one with errors on 1e-3 of the Li's bits (2048 gamma errors, each at least one bit) or with frames
// lost is severely errored.
struct GammaSeconds {
    uint32_t nFrames;                    // frames of the second under way
    int32_t bLost;                       // frames were lost in the second under way
    uint64_t nLostSeen;                  // the receiver's frames lost when the checker last looked
    int32_t bTakeUp;                     // frames were lost or idle fill came: the next pattern frame may
                                         // take up the pattern where it is
    int64_t errors[kLiCount];            // gamma errors per Li in the second under way
    G821Counter counters[kLiCount];      // the seconds before
};

// What the gamma test keeps beside the receiver record's own gamma fields (the mode, the counters per
// position and the expected bytes). The checker writes it with the receiver record's lock held and
// then this one (always in that order); the run and the reports read it under this one.
struct GammaTestState {
    GammaSeconds seconds DEMO_GUARDED_BY(lock);
    std::atomic<uint64_t> nFramesChecked;   // frames the checker checked (idle fill not); written by it
    // Frames of idle fill (every byte 0xFF) the checker passed over: the board sends them when the sender
    // was late (a transmit underrun). Written by the checker, cleared with its counters.
    std::atomic<uint64_t> nIdleFrames;
    DemoLock lock;
};
extern GammaTestState g_GammaTest;

// Checks cbLength bytes (whole frames) against the expected bytes; caller holds the record's lock.
void DemoGammaCheck(BurstReceiverState* pRecord, const uint8_t* pBuffer, int32_t cbLength)
    DEMO_REQUIRES(pRecord->lock);

// Starts the gamma sender of highway 0 and switches the receiver's check on (clearing it) or off, with
// their lines; a receiver that is not running is said so and left alone.
void DemoGammaToggle(void);
// Clears the error counters and the count of buffers received of highway 0.
void DemoGammaResetCounters(void);
// The gamma seconds of a Li as if the measurement ended now (the second under way counted).
G821Figures DemoGammaLiSeconds(int32_t nLi);
// Copies the error counters (kFrameBytes) under the record's lock; reports print them without it.
void DemoGammaSnapshot(int32_t* pErrors);
// Buffers received on highway 0 since the last clear.
uint32_t DemoBuffersReceived(void);
// The test's own state back to its start-up values (no step runs).
void DemoGammaTestReset(void);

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
    uint64_t nLostSeenAtSwitch;          // ... when the test was switched on
    int32_t bTakeUp;                     // frames were lost or idle fill came: the next pattern frame may
                                         // take up the pattern where it is
    int64_t errors[kLiCount];            // gamma errors per Li in the second under way
    int32_t bAis[kLiCount];              // the Li was all ones (AIS) in the second under way
    G821Counter counters[kLiCount];      // the seconds before
};

// What the gamma test keeps beside the receiver record's own gamma fields (the mode, the counters per
// position and the expected bytes). The checker writes it with the receiver record's lock held and
// then this one (always in that order); the run and the reports read it under this one.
// The wiring as the gamma pattern shows it: within a frame position i carries i + c for the frame's
// count c, so a byte tells which position it was sent from. Sampled in the first pattern frame of each
// buffer; kept from the switch on (a clear of the counters leaves it).
constexpr int32_t kWiringOwn = -1;
constexpr uint32_t kWiringSamplesToTell = 2;   // samples in a row naming the same source
struct GammaWiring {
    int16_t from[kFrameBytes];           // the position each position's bytes came from, kWiringOwn
    uint32_t nSeen[kFrameBytes];         // samples in a row that named from[]
    int32_t bPhasePending;               // the sender was started afresh: its first frame has count 0
    int32_t nShift;                      // every position shifted by this many (the first frame's phase); 0 none
};

struct GammaTestState {
    GammaSeconds seconds DEMO_GUARDED_BY(lock);
    GammaWiring wiring DEMO_GUARDED_BY(lock);
    std::atomic<uint64_t> nFramesChecked;   // frames the checker checked (idle fill not); written by it
    // Frames of idle fill (every byte 0xFF) the checker passed over: the board sends them when the sender
    // was late (a transmit underrun). Written by the checker, cleared with its counters.
    std::atomic<uint64_t> nIdleFrames;
    // All ones is idle fill only as far as the transmit underruns account for it (a transfer of idle
    // frames each): the underruns counted so far, and the idle frames they still explain.
    uint32_t nUnderrunsSeen DEMO_GUARDED_BY(lock);
    int32_t bUnderrunsRead DEMO_GUARDED_BY(lock);
    uint64_t nIdleExplained DEMO_GUARDED_BY(lock);
    // Frames in which a Li was all ones and no underrun explained it (AIS: the line's alarm signal); they
    // are checked as any frame. Cleared with the counters.
    uint64_t aisFrames[kLiCount] DEMO_GUARDED_BY(lock);
    DemoLock lock;
};
extern GammaTestState g_GammaTest;

// Reads the transmit underrun counter into *pnValue; false when it cannot. The checker asks it when it
// meets a frame of all ones that no underrun counted so far explains; the reading when the test is
// switched on is the base (without one, the first reading after). The board's counter unless a test
// sets another (null: the board's again); setting one takes its reading as the base.
using DemoUnderrunReader = bool (*)(uint32_t* pnValue);
void DemoGammaSetUnderrunReader(DemoUnderrunReader pfnRead);
// The frames each Li was all ones in without an underrun to explain it, since the last clear.
void DemoGammaAisFrames(uint64_t* pFrames);
// Checks cbLength bytes (whole frames) against the expected bytes; caller holds the record's lock.
void DemoGammaCheck(BurstReceiverState* pRecord, const uint8_t* pBuffer, int32_t cbLength)
    DEMO_REQUIRES(pRecord->lock);

// Starts the gamma sender of highway 0 and switches the receiver's check on (clearing it) or off, with
// their lines; a receiver that is not running is said so and left alone.
void DemoGammaToggle(void);
// Clears the error counters and the count of buffers received of highway 0.
void DemoGammaResetCounters(void);
// The wiring map: the source of each position (kWiringOwn: its own), and the shift of every position.
void DemoGammaWiring(int16_t* pFrom, int32_t* pnShift);
// The source of each position that one pattern frame shows, into pFrom; the frame's count into *pnCount.
// False: no pattern frame (fewer than half its positions agree on a count).
bool DemoGammaFrameSources(const uint8_t* pFrame, int16_t* pFrom, uint8_t* pnCount);
// The gamma seconds of a Li as if the measurement ended now (the second under way counted).
G821Figures DemoGammaLiSeconds(int32_t nLi);
// Copies the error counters (kFrameBytes) under the record's lock; reports print them without it.
void DemoGammaSnapshot(int32_t* pErrors);
// Buffers received on highway 0 since the last clear.
uint32_t DemoBuffersReceived(void);
// The test's own state back to its start-up values (no step runs).
void DemoGammaTestReset(void);

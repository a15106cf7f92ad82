// Burst receiver: reads each received buffer, checks frame reference ids, records to a file.
// SPDX-License-Identifier: MIT
#pragma once
#include <atomic>
#include <cstdint>
#include <cstdio>
#include "burst/frame.h"
#include "core/lock.h"
#include "devices/devices.h"

struct BurstReceiverState {
    std::atomic<int32_t> bVerbose;
    std::atomic<int32_t> bRunning;       // buffers are read only while set
    // The step hands each buffer to the receive file writer, which writes it behind the step; a file
    // taken from the record is closed by the writer after the buffers queued for it.
    FILE* pFile DEMO_GUARDED_BY(lock);
    int32_t nSingleTs DEMO_GUARDED_BY(lock);   // recorded timeslot index, -1 all
    uint32_t nBuffersReceived DEMO_GUARDED_BY(lock);
    uint32_t nEventCount;                // burst receive thread only
    uint64_t nPrevFrameRefId;            // burst receive thread only
    // Frames read beyond the share of the events served so far (each event's share is
    // g_nFramesPerRxEvent): an event that finds its share taken already neither reads nor reports an
    // empty buffer. Cleared when the receiver starts.
    uint64_t nFramesAhead DEMO_GUARDED_BY(lock);
    int32_t bFrameRefSeen DEMO_GUARDED_BY(lock);  // a buffer came in since the receiver started
    // The buffer being checked was compared with the one before it: frames lost in front of it are known
    // (the first buffer after a start has none to compare with, and whatever went by is unknown).
    int32_t bFrameRefCompared DEMO_GUARDED_BY(lock);
    std::atomic<uint64_t> nFramesLost;   // frames missing between buffers in all; written by the step
    std::atomic<uint64_t> nFrameRefNotRising;  // buffers whose id did not rise; written by the step
    std::atomic<int32_t> bGammaMode;
    int32_t gammaErrors[kFrameBytes] DEMO_GUARDED_BY(lock);
    uint8_t gammaExpected[kFrameBytes] DEMO_GUARDED_BY(lock);
    // Held by the receiver step for a whole buffer (the writer writes the file behind it), and by the
    // commands that change the record. Recursive: the exit handler may run on a thread that holds it.
    DemoRecordLock lock;
};

// Never destroyed: the receive thread may still be in a step (holding a lock) while the process ends.
extern BurstReceiverState (&g_BurstReceiver)[kBurstHighways];
extern int32_t g_nRecvTsDefault;   // console thread only
// The frames behind one receive event: 8 per transfer times the queue notification value that the
// board reported (g_nBurstNotifyValue).
constexpr int32_t kDefaultFramesPerRxEvent = kDefaultBurstNotifyValue * kTransferFrames;

// An event comes every N x 8 frames (N up to 32, two buffers), so a few reads an event work off any
// backlog the ring survived; the bound keeps one event from holding the thread for long.
constexpr int32_t kMaxReadsPerEvent = 16;

// Called on the burst receive thread for every Burst receive event. Reads the buffers waiting: again
// while the last read returned a full buffer, at most kMaxReadsPerEvent times. An event whose frames
// earlier reads took already reads nothing and says nothing: so a board whose reads make more data
// (the fast clock) does not feed itself through the reads again. Holds the record's lock for each
// buffer (DemoReceiverHandleBuffer), which it hands to the receive file's writer; a source id outside
// the records is reported and ignored.
void DemoBurstReceiver(int32_t nSourceId);

// Starts the receiver of highway 0 (no file) unless it runs.
void DemoReceiverStart(void);

// Console commands.
void DemoCmdReceiverStart(char key);    // r
void DemoCmdReceiverFile(char key);     // R
void DemoCmdReceiverVerbose(char key);  // v
void DemoCmdAbort(char key);            // a: receiver half, then sender half, then each pattern test's end

// The parts of a step, for the step and for tests.
// Steps 4 to 10 for one buffer as the driver returned it (cbLength bytes, at most kBufferBytes), as
// the receive step runs them: the checks, the pattern tests' checks, and the buffer handed to the receive
// file's writer (which writes it behind the step). Returns the whole frames' bytes. The caller holds the
// record's lock.
int32_t DemoReceiverHandleBuffer(int32_t nSourceId, BurstReceiverState* pRecord, const uint8_t* pBuffer,
                                 uint32_t cbLength, uint64_t nFrameRefId, uint64_t nTime) DEMO_REQUIRES(pRecord->lock);
// Marks the record running (the caller holds the lock); a receiver that was stopped starts its frame
// reference check afresh.
void DemoReceiverRun(BurstReceiverState* pRecord) DEMO_REQUIRES(pRecord->lock);
// Takes the file from the record (the caller holds the lock): the writer closes it once the buffers
// queued for it are written.
void DemoReceiverDropFile(BurstReceiverState* pRecord) DEMO_REQUIRES(pRecord->lock);
// Waits a while (without the record's lock) for the writer to write what is queued and close the files
// taken: a command that took the file returns with it complete, unless the disk stalls.
void DemoReceiverFileSettle(void);
// Prints the frame reference lines for a buffer of cbLength bytes with id nThis after id nPrev.
void DemoCheckFrameRefContinuity(int32_t nSourceId, uint64_t nPrev, uint64_t nThis, uint32_t cbLength);
// The id rose by at least the buffer's frames: the buffer is a base for counting the frames lost before
// the next one.
bool DemoFrameRefRoseByBuffer(uint64_t nPrev, uint64_t nThis, uint32_t cbLength);
// The frames missing before a buffer of cbLength bytes with id nThis (the id of its last frame) that came
// after id nPrev: 0 unless the id rose by more than the buffer's frames.
uint64_t DemoFramesLost(uint64_t nPrev, uint64_t nThis, uint32_t cbLength);

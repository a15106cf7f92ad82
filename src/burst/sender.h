// Burst sender: fills the 32 KiB transmit buffer for each transmit event.
// SPDX-License-Identifier: MIT
#pragma once
#include <atomic>
#include <cstdint>
#include <cstdio>
#include "burst/frame.h"
#include "core/file_open.h"
#include "core/lock.h"

struct BurstSenderState {
    std::atomic<int32_t> bVerbose;
    std::atomic<int32_t> bRunning;   // transmit events are served only while set
    uint8_t sendBuf[kBufferBytes] DEMO_GUARDED_BY(lock);
    DemoSharedFile file DEMO_GUARDED_BY(lock);   // the file being sent, read with the lock released
    int32_t nSingleTs DEMO_GUARDED_BY(lock);  // frame index of the one timeslot carrying file data, -1 all
    int32_t cbSend DEMO_GUARDED_BY(lock);
    int32_t cbTaken DEMO_GUARDED_BY(lock);  // bytes of sendBuf the board has taken so far, below cbSend
    int32_t bHeld DEMO_GUARDED_BY(lock);    // sendBuf holds a buffer the board took in part or not at all
    // What the step read of the file, with the lock released, for the next fill.
    int32_t bReadAhead DEMO_GUARDED_BY(lock);
    int32_t cbReadAhead DEMO_GUARDED_BY(lock);
    std::atomic<int32_t> bLoop;
    uint8_t gammaPattern[kFrameBytes] DEMO_GUARDED_BY(lock);
    // Held by the sender step for a whole step and by the commands that change the record, so that no
    // thread reads a file another closes. Recursive: the exit handler may run on a thread that holds it.
    DemoRecordLock lock;
};

// Never destroyed: the event thread may still be in a step (holding a lock) while the process ends.
extern BurstSenderState (&g_BurstSender)[kBurstHighways];
extern int32_t g_nSendLiDefault;   // console thread only
extern int32_t g_nSendTsDefault;   // console thread only
extern const uint8_t g_ZeroSendBuf[kBufferBytes];   // sent once by '}'

// Called on the main event thread for every Burst transmit event. Holds record 0's lock for the step
// but while it reads the file.
void DemoBurstSender(int32_t nSourceId);

// Console commands.
void DemoCmdSenderCounting(char key);   // s
void DemoCmdSenderFile(char key);       // S
void DemoCmdSenderFixed(char key);      // P
void DemoCmdSenderLoop(char key);       // L
void DemoCmdSenderVerbose(char key);    // V
void DemoCmdSendZeroBuffer(char key);   // }
// Sender halves of 'g' and 'a'.
void DemoSenderStartGamma(void);
void DemoSenderAbort(void);

// The parts of a step, for the step and for tests. The caller holds the record's lock.
// Prepares sendBuf and cbSend for the next send of a running sender; returns false when there is
// nothing to send (the file ended and was closed, and the sender stopped).
bool DemoSenderFillNext(BurstSenderState* pRecord) DEMO_REQUIRES(pRecord->lock);

// Sends what is left of sendBuf (from cbTaken to cbSend). When the board takes less than it was given,
// prints "Burst Sender[0] board took T of O bytes" and keeps the rest for the next send, so that the
// file or pattern goes on with the first byte not taken. Returns the driver's result.
int32_t DemoSenderSendRest(BurstSenderState* pRecord) DEMO_REQUIRES(pRecord->lock);

// Whole-buffer fills (kBufferBytes each).
void DemoFillCountingPattern(uint8_t* pBuffer);
void DemoFillFixedValue(uint8_t* pBuffer, uint32_t nValue);
// Each frame position carries a counter that rises by one per frame; pGammaPattern (kFrameBytes) runs on.
void DemoFillGammaPattern(uint8_t* pBuffer, uint8_t* pGammaPattern);
// Places side byte j at nSingleTs + 256 * j for j < cbSide while that position lies inside the buffer
// (kBufferBytes); returns the number of bytes placed.
int32_t DemoScatterSingleTs(uint8_t* pBuffer, int32_t nSingleTs, const uint8_t* pSide, int32_t cbSide);

// Receive file writer: writes the buffers the receiver hands over behind it, so that a slow disk never
// holds up the receive step.
// SPDX-License-Identifier: MIT
#pragma once
#include <cstdint>
#include <cstdio>
#include "burst/frame.h"

// Buffers the queue holds: 256 x 32 KiB (8 MiB), 4.1 s of the line rate (8000 frames/s) in whole
// buffers, about 260 s when one timeslot is recorded.
constexpr int32_t kRecordQueueBuffers = 256;

// Hands one buffer (cbWorking bytes of whole frames) to the writer for pFile: all of it, or the byte of
// timeslot index nSingleTs of each frame (nSingleTs -1: all). Copies it and returns at once. With the
// queue full the buffer is not recorded: counted, and reported once until a buffer gets in again. The
// writer takes the buffers in batches (eight, or what came within 200 ms): the file trails by that much.
// Called by the receive step with its record's lock held.
void DemoRecordWriterPut(int32_t nSourceId, FILE* pFile, int32_t nSingleTs, const uint8_t* pBuffer, int32_t cbWorking);
// Closes pFile once every buffer queued for it is written; returns at once. pFile gets no more buffers.
void DemoRecordWriterClose(FILE* pFile);
// Waits until every queued buffer is written and every queued close done, up to nMilliseconds. True when
// the writer is idle.
bool DemoRecordWriterDrain(int32_t nMilliseconds);
// The end of recording: waits up to nMilliseconds like DemoRecordWriterDrain; what is still queued then
// is given up: its buffers are counted as not recorded (nDropped), said in one line ("Receive file: N
// buffers not recorded ..."), and never written; the queued closes still happen, and no flush or close
// of those files waits for a reader from then on. Returns the buffers given up; at once 0 once given up.
uint64_t DemoRecordWriterFinish(int32_t nMilliseconds);
// Touches the queue's memory, so that no page is first faulted in while data flows.
void DemoRecordWriterTouch(void);

// Counts since the program started.
struct DemoRecordWriterFigures {
    uint64_t nQueueFull;     // episodes of a full queue
    uint64_t nDropped;       // buffers not recorded: for a full queue, a failed write, or given up at the end
    uint32_t nPeak;          // most buffers queued at once
    uint64_t nWriteFailed;   // writes the file did not take whole
};
DemoRecordWriterFigures DemoRecordWriterCounts(void);

// Writes cbData bytes to the receive file and reports a failed or short write with the line for a whole
// buffer (bAllTimeslots) or for one timeslot's bytes. Called by the writer. False: not written whole.
bool DemoReceiverWriteData(int32_t nSourceId, FILE* pFile, bool bAllTimeslots, const uint8_t* pData, int32_t cbData);
// Gathers the byte at nSingleTs + 256 * j of every frame inside cbLength bytes into pSide (room for
// kBufferFrames); positions outside the buffer are skipped. Returns the number gathered.
int32_t DemoGatherSingleTs(const uint8_t* pBuffer, int32_t cbLength, int32_t nSingleTs, uint8_t* pSide);

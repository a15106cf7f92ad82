// Burst receiver: reads each received buffer, checks frame reference ids, records to a file.
#pragma once
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include "burst/frame.h"

struct BurstReceiverState {
    std::atomic<int32_t> bVerbose;
    std::atomic<int32_t> bRunning;       // buffers are read only while set
    FILE* pFile;                         // guarded by lock
    int32_t nSingleTs;                   // recorded timeslot index, -1 all
    uint32_t nBuffersReceived;           // guarded by lock
    uint32_t nEventCount;                // burst receive thread only
    uint64_t nPrevFrameRefId;            // burst receive thread only
    std::atomic<int32_t> bGammaMode;
    int32_t gammaErrors[kFrameBytes];    // guarded by lock
    uint8_t gammaExpected[kFrameBytes];  // guarded by lock
    // Held by the receiver step for a whole buffer and by the commands that change the record.
    // Recursive: the exit handler may run on a thread that holds it.
    std::recursive_timed_mutex lock;
};

extern BurstReceiverState g_BurstReceiver[kBurstHighways];
extern int32_t g_nRecvTsDefault;   // console thread only

// Called on the burst receive thread for every Burst receive event.
void DemoBurstReceiver(int32_t nSourceId);

// Console commands.
void DemoCmdReceiverStart(char key);    // r
void DemoCmdReceiverFile(char key);     // R
void DemoCmdReceiverVerbose(char key);  // v
void DemoCmdAbort(char key);            // a: receiver half, then sender half

// Burst sender: fills the 32 KiB transmit buffer for each transmit event.
#pragma once
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include "burst/frame.h"

struct BurstSenderState {
    std::atomic<int32_t> bVerbose;
    std::atomic<int32_t> bRunning;   // transmit events are served only while set
    uint8_t sendBuf[kBufferBytes];
    FILE* pFile;                     // guarded by lock
    int32_t nSingleTs;               // frame index of the one timeslot carrying file data, -1 all
    int32_t cbSend;
    std::atomic<int32_t> bLoop;
    uint8_t gammaPattern[kFrameBytes];
    // Held by the sender step for a whole step and by the commands that change the record, so that no
    // thread reads a file another closes. Recursive: the exit handler may run on a thread that holds it.
    std::recursive_timed_mutex lock;
};

extern BurstSenderState g_BurstSender[kBurstHighways];
extern int32_t g_nSendLiDefault;   // console thread only
extern int32_t g_nSendTsDefault;   // console thread only

// Called on the main event thread for every Burst transmit event.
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

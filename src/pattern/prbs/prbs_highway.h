// The PRBS test on highway 0: its record, the sender's fill and the receiver's check, start and stop.
// SPDX-License-Identifier: MIT
#pragma once
#include <atomic>
#include <cstdint>
#include "pattern/prbs/prbs.h"
#include "core/lock.h"

struct PrbsTest {
    std::atomic<int32_t> nSending;     // pattern the sender fills, 0 off; read by the main event thread
    std::atomic<int32_t> nChecking;    // pattern the receiver checks, 0 off; read by the receive thread
    std::atomic<int32_t> bInsertError; // set by 'y'; taken by the next fill
    std::atomic<int32_t> nErrorRateExp; // set by 'Y': errors at 1e-N of the data bits, 0 none; read by the fill
    PrbsGenerator generator;           // main event thread, under the sender record's lock
    PrbsInserter inserter;             // likewise
    // Bit errors put into each stream ('y', 'Y') since the last clear: written by the fill, cleared by 'c'.
    std::atomic<uint64_t> inserted[kPrbsMaxStreams];
    PrbsChecker checker DEMO_GUARDED_BY(lock);
    int64_t nClearedMs DEMO_GUARDED_BY(lock);   // steady clock at the last clear
    DemoLock lock;
};

extern PrbsTest g_PrbsTest;

// The test's part of the steps, which its table (prbs_test.cpp) hands the data path. Sender step, under
// the sender record's lock: fills the buffer when the PRBS test sends and returns true. Receiver step,
// under the receiver record's lock: checks a buffer of highway 0 before which the frame reference id
// named nFramesLost frames lost (the checker moves on by them first).
bool DemoPrbsSenderFill(uint8_t* pBuffer, int32_t cbLength);
void DemoPrbsReceiverCheck(int32_t nSourceId, const uint8_t* pBuffer, int32_t cbLength, uint64_t nFramesLost);

// Starts the test with the pattern as 'x' does after its question: refuses (false) unless the receiver
// runs and the sender is idle.
bool DemoPrbsStartTest(int32_t nPattern);
// Stops the sender when it sends the pattern (no file). Returns whether it was stopped.
bool DemoPrbsStopSender(void);
// Errors at a rate of 1e-nRateExp (3 to 9; 0 stops them) into the buffers sent from the next one on.
void DemoPrbsSetErrorRate(int32_t nRateExp);
// Clears the checker's counters and restarts the time since the last clear.
void DemoPrbsClearCounters(void);
// The steady clock in milliseconds: the time base of nClearedMs.
int64_t DemoSteadyMs(void);

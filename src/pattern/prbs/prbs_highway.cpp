// The PRBS test on highway 0: its record, the sender's fill and the receiver's check, start and stop.
// SPDX-License-Identifier: MIT
#include "pattern/prbs/prbs_highway.h"
#include <chrono>
#include <cstdio>
#include "burst/receiver.h"
#include "burst/sender.h"
#include "core/lock.h"
#include "core/options.h"
#include "core/output.h"

namespace {

// Ties the pattern generator and checker to the sender and receiver of highway 0 through one
// shared record. A start arms the checker first and the sender second; from then on the sender's
// fill writes pattern and ordered errors into each buffer, and the receiver's check compares what
// comes back. The checker is guarded by the record's lock and the sender's state by its own, and
// the two are not held together here. Atomics carry the running pattern, error requests and
// inserted counts across.
constexpr uint64_t kInsertSeed = 0x0150;

void DemoPrbsClearInserted(void) {
    for (std::atomic<uint64_t>& nCount : g_PrbsTest.inserted) nCount.store(0, std::memory_order_relaxed);
}

void DemoPrbsStart(int32_t nPattern) {
    const PrbsTimeslots ts = DemoPrbsTimeslotsFor(g_Options.nLiMode, g_Options.nE1FrameFormat);
    {
        DemoGuard guard(g_PrbsTest.lock);
        DemoPrbsCheckerStart(&g_PrbsTest.checker, nPattern, ts);
        g_PrbsTest.nClearedMs = DemoSteadyMs();
        DemoPrbsClearInserted();
        // Set last and under the lock, so that a receiver that sees the new pattern and then takes
        // the lock finds the checker fully reset.
        g_PrbsTest.nChecking.store(nPattern);
    }
    BurstSenderState& sender = g_BurstSender[0];
    DemoRecordGuard guard(sender.lock);
    DemoSharedFileDrop(&sender.file);   // left by a file send that shutdown or an error stopped
    DemoPrbsGeneratorStart(&g_PrbsTest.generator, nPattern, ts);
    // A single error or a rate ordered in an earlier run must not carry over into this one.
    g_PrbsTest.bInsertError.store(0);
    g_PrbsTest.nErrorRateExp.store(0);
    DemoPrbsInserterStart(&g_PrbsTest.inserter, 0, kInsertSeed);
    sender.cbSend = kBufferBytes;
    g_PrbsTest.nSending.store(nPattern);
    // The generator, the inserter and the buffer size are ready before the sender is marked as
    // running.
    sender.bRunning.store(1);
}

}  // namespace

PrbsTest g_PrbsTest;

int64_t DemoSteadyMs(void) {
    // The steady clock does not jump when the wall clock is set, so differences between two
    // readings are true durations; a single value means nothing by itself.
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool DemoPrbsSenderFill(uint8_t* pBuffer, int32_t cbLength) {
    const int32_t nPattern = g_PrbsTest.nSending.load();
    PrbsGenerator& gen = g_PrbsTest.generator;
    // False leaves the buffer untouched: no test is sending, or the generator was not set up for
    // this pattern.
    if (nPattern == 0 || gen.nPattern != nPattern || gen.pDef == nullptr) return false;
    DemoPrbsFill(&gen, pBuffer, cbLength);
    uint64_t inserted[kPrbsMaxStreams] = {};
    // One bit of Li 0's first data timeslot, first frame.
    if (cbLength >= kFrameBytes && g_PrbsTest.bInsertError.exchange(0) != 0) {
        // With timeslots 1-31 the index is 1 x 8 = 8: Li 0, timeslot 1.
        const int32_t nIndex = gen.ts.nFirstTs * kLiCount;
        pBuffer[nIndex] = static_cast<uint8_t>(pBuffer[nIndex] ^ 0x01);
        ++inserted[DemoPrbsStreamAt(*gen.pDef, gen.ts, nIndex)];
    }
    const int32_t nRateExp = g_PrbsTest.nErrorRateExp.load();
    // The console just stores the exponent; the inserter is restarted here, on the filling side,
    // when it differs. The fixed seed repeats the same error positions, and entering the current
    // rate again does not restart the sequence.
    if (nRateExp != g_PrbsTest.inserter.nRateExp) DemoPrbsInserterStart(&g_PrbsTest.inserter, nRateExp, kInsertSeed);
    DemoPrbsInsertErrors(&g_PrbsTest.inserter, *gen.pDef, gen.ts, pBuffer, cbLength, inserted);
    for (int32_t s = 0; s < kPrbsMaxStreams; ++s) {
        if (inserted[s] != 0) g_PrbsTest.inserted[s].fetch_add(inserted[s], std::memory_order_relaxed);
    }
    return true;
}

void DemoPrbsSetErrorRate(int32_t nRateExp) { g_PrbsTest.nErrorRateExp.store(nRateExp); }

void DemoPrbsReceiverCheck(int32_t nSourceId, const uint8_t* pBuffer, int32_t cbLength, uint64_t nFramesLost) {
    // Other highways and an idle test return before the lock is taken.
    if (nSourceId != 0 || g_PrbsTest.nChecking.load() == 0) return;
    DemoGuard guard(g_PrbsTest.lock);
    // The gap lies before this buffer, so the streams must move past it before the buffer is
    // checked; otherwise its frames would be compared in the old phase.
    DemoPrbsSkipFrames(&g_PrbsTest.checker, nFramesLost);
    DemoPrbsCheck(&g_PrbsTest.checker, pBuffer, cbLength);
}

bool DemoPrbsStartTest(int32_t nPattern) {
    if (DemoPrbsPatternDef(nPattern) == nullptr) return false;
    // Both refusals come before anything is reset, so a failed start leaves the results of the
    // last test in place.
    if (g_BurstReceiver[0].bRunning.load() == 0) {
        DemoPrint("Burst Receiver Hwy[%d] The Burst Receiver is not yet running. Start with 'r' or 'R'.\n", 0);
        return false;
    }
    if (g_BurstSender[0].bRunning.load() != 0) {
        DemoPrint("Burst Sender Hwy[%d] already running. Stop it with 'a' before the PRBS test.\n", 0);
        return false;
    }
    DemoPrbsStart(nPattern);
    const PrbsTimeslots ts = DemoPrbsTimeslotsFor(g_Options.nLiMode, g_Options.nE1FrameFormat);
    if (DemoPrbsPatternDef(nPattern)->bPerTimeslot == 0) {
        DemoPrint("Burst Sender Hwy[%d]. Sending the %s pattern on every Li, timeslots %d-%d\n", 0,
                  DemoPatternName(nPattern), ts.nFirstTs, ts.nLastTs);
    } else {
        // E1 framed gives (31 - 1 + 1) x 8 = 248 data timeslots.
        DemoPrint("Burst Sender Hwy[%d]. Sending the %s pattern in each of the %d data timeslots (%d-%d of every Li)\n", 0,
                  DemoPatternName(nPattern), (ts.nLastTs - ts.nFirstTs + 1) * kLiCount, ts.nFirstTs, ts.nLastTs);
    }
    DemoPrint("Burst Receiver Hwy[%d] PRBS checker is hunting for pattern sync\n", 0);
    return true;
}

bool DemoPrbsStopSender(void) {
    BurstSenderState& sender = g_BurstSender[0];
    DemoRecordGuard guard(sender.lock);
    g_PrbsTest.nSending.store(0);
    // The test's own sending is over in either case, but an open file means that a file send is
    // using the sender, which is then left running. True means that this call stopped it.
    if (sender.bRunning.load() == 0 || sender.file.pFile != nullptr) return false;
    sender.bRunning.store(0);
    return true;
}

void DemoPrbsClearCounters(void) {
    // One lock covers the counters and the time of the clear, so a reader does not pair new
    // counters with an old time.
    DemoGuard guard(g_PrbsTest.lock);
    DemoPrbsCheckerClear(&g_PrbsTest.checker);
    g_PrbsTest.nClearedMs = DemoSteadyMs();
    DemoPrbsClearInserted();
}

// The data path's records as a whole.
// SPDX-License-Identifier: MIT
#include "burst/records.h"
#include <cstdio>
#include <cstring>
#include "burst/pattern_test.h"
#include "burst/receiver.h"
#include "burst/sender.h"

namespace {

// The receiver's file: no step runs while the records are reset.
void DemoCloseIfOpen(FILE** ppFile) {
    // fclose must not get a null pointer, and clearing the pointer afterwards keeps a second reset
    // from closing the same file twice.
    if (*ppFile != nullptr) std::fclose(*ppFile);
    *ppFile = nullptr;
}

}  // namespace

// Resets each sender and receiver record under its own lock, released before the next is taken,
// then runs the pattern tests' reset hooks with none of those locks held here.
void DemoBurstRecordsReset(void) {
    for (BurstSenderState& record : g_BurstSender) {
        DemoRecordGuard guard(record.lock);
        record.bVerbose.store(0);
        record.bRunning.store(0);
        std::memset(record.sendBuf, 0, sizeof(record.sendBuf));
        DemoSharedFileReset(&record.file);
        record.nSingleTs = record.cbSend = record.cbTaken = 0;
        // A bHeld left set would make the next step send old bytes without a fill; a bReadAhead
        // left set would hand the next file's first read stale bytes from s_readAhead, which is
        // not cleared here.
        record.bHeld = record.bReadAhead = record.cbReadAhead = 0;
        record.bLoop.store(0);
        std::memset(record.gammaPattern, 0, sizeof(record.gammaPattern));
    }
    for (BurstReceiverState& record : g_BurstReceiver) {
        DemoRecordGuard guard(record.lock);
        record.bVerbose.store(0);
        record.bRunning.store(0);
        // Closed directly, not through the record writer's queue, so no buffer for this file may
        // still be queued there.
        DemoCloseIfOpen(&record.pFile);
        record.nSingleTs = 0;
        record.nBuffersReceived = 0;
        record.nEventCount = 0;
        record.nPrevFrameRefId = 0;
        record.nFramesAhead = 0;
        record.bFrameRefSeen = 0;
        record.bFrameRefCompared = 0;
        record.nFramesLost.store(0);
        record.nFrameRefNotRising.store(0);
        record.bGammaMode.store(0);
        std::memset(record.gammaErrors, 0, sizeof(record.gammaErrors));
        std::memset(record.gammaExpected, 0, sizeof(record.gammaExpected));
    }
    int32_t nTests = 0;
    const DemoPatternTest* const* ppTests = DemoPatternTests(&nTests);
    for (int32_t i = 0; i < nTests; ++i) {
        // The hook is optional, as pfnFill is.
        if (ppTests[i]->pfnReset != nullptr) ppTests[i]->pfnReset();
    }
}

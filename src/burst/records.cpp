// The data path's records as a whole.
// SPDX-License-Identifier: MIT
#include "burst/records.h"
#include <cstdio>
#include <cstring>
#include "burst/receiver.h"
#include "burst/sender.h"

namespace {

// A file the record holds, and one a step was to close after its read or write.
void DemoCloseIfOpen(FILE** ppFile) {
    if (*ppFile != nullptr) std::fclose(*ppFile);
    *ppFile = nullptr;
}

}  // namespace

void DemoBurstRecordsReset(void) {
    for (BurstSenderState& record : g_BurstSender) {
        DemoRecordGuard guard(record.lock);
        record.bVerbose.store(0);
        record.bRunning.store(0);
        std::memset(record.sendBuf, 0, sizeof(record.sendBuf));
        DemoCloseIfOpen(&record.pFile);
        record.nSingleTs = 0;
        record.cbSend = 0;
        record.cbTaken = 0;
        record.bHeld = 0;
        record.pFileInUse = nullptr;
        DemoCloseIfOpen(&record.pFileToClose);
        record.bReadAhead = 0;
        record.cbReadAhead = 0;
        record.bLoop.store(0);
        std::memset(record.gammaPattern, 0, sizeof(record.gammaPattern));
    }
    for (BurstReceiverState& record : g_BurstReceiver) {
        DemoRecordGuard guard(record.lock);
        record.bVerbose.store(0);
        record.bRunning.store(0);
        DemoCloseIfOpen(&record.pFile);
        record.pFileInUse = nullptr;
        DemoCloseIfOpen(&record.pFileToClose);
        record.nSingleTs = 0;
        record.nBuffersReceived = 0;
        record.nEventCount = 0;
        record.nPrevFrameRefId = 0;
        record.nBuffersAhead = 0;
        record.bFrameRefSeen = 0;
        record.nFramesLost.store(0);
        record.nFrameRefNotRising.store(0);
        record.nGammaFramesChecked.store(0);
        record.bGammaMode.store(0);
        std::memset(record.gammaErrors, 0, sizeof(record.gammaErrors));
        std::memset(record.gammaExpected, 0, sizeof(record.gammaExpected));
        record.gammaSeconds = GammaSeconds{};
    }
}

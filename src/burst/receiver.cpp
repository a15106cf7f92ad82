// Burst receiver: reads each received buffer, checks frame reference ids, records to a file.
// SPDX-License-Identifier: MIT
#include "burst/receiver.h"
#include <cstring>
#include "burst/pattern_test.h"
#include "burst/record_writer.h"
#include "burst/sender.h"
#include "core/prompt.h"
#include "core/board.h"
#include "core/file_open.h"
#include "core/never_destroyed.h"
#include "core/numbers.h"
#include "core/options.h"
#include "core/output.h"
#include "devices/devices.h"
#include "platform/osa.h"
#include "platform/zem_drv.h"

namespace {

constexpr int32_t kVerboseTimeslots = 14;
constexpr int32_t kLastTsIndex = kFrameBytes - 1;
// A command that took the file waits this long for the writer to write what was queued and close it.
constexpr int32_t kFileSettleMs = 2000;

DemoNeverDestroyed<BurstReceiverState[kBurstHighways]> s_receiverRecords;

// One receive buffer per highway, used under that record's lock.
uint8_t s_recvBuf[kBurstHighways][kBufferBytes];

void DemoDumpFrameRefId(const char* pszLabel, uint64_t nId) {
    DemoPrint("  %s frame ID %llu\n", pszLabel, static_cast<unsigned long long>(nId));
    DemoPrint("Lower bits of nFrameRefId 0x%X, mask %llu\n", static_cast<unsigned int>(nId & 0xFFFFFFFFu),
              0xFFFFFFFFull);
    DemoPrint("Upper bits of nFrameRefId 0x%X\n", static_cast<unsigned int>(nId >> 32));
}

void DemoPrintVerboseLine(int32_t nSourceId, const uint8_t* pBuffer, int32_t cbWorking, uint64_t nFrameRefId,
                          uint64_t nTime) {
    const int32_t nActiveLi = g_Options.nActiveLi.load();
    DemoPrintTimestamp(nTime);
    // One print for the whole line, so that other threads' lines do not split it.
    char szLine[128];
    int nLen = std::snprintf(szLine, sizeof(szLine), "BurstReceiver[%d][%d] (len=%.5d) ID:%08x ", nSourceId,
                             nActiveLi, cbWorking, static_cast<unsigned int>(nFrameRefId & 0xFFFFFFFFu));
    if (g_Options.nBoardType == kBoardVorn8MUsb || g_Options.nBoardType == kBoardVorn8Usb) {
        for (int32_t i = 0; i < kVerboseTimeslots && i < cbWorking; ++i) {
            const int32_t nIndex = nActiveLi + kLiCount * i;
            if (nIndex < 0 || nIndex >= cbWorking) break;
            nLen += std::snprintf(szLine + nLen, sizeof(szLine) - static_cast<size_t>(nLen), "%.2X ",
                                  static_cast<unsigned int>(pBuffer[nIndex]));
        }
    }
    DemoPrint("%s\n", szLine);
}

// Steps 4 to 9 of a buffer: everything but the recording. Returns the whole frames' bytes to record.
int32_t DemoReceiverCheckBuffer(int32_t nSourceId, BurstReceiverState* pRecord, const uint8_t* pBuffer,
                                uint32_t cbLength, uint64_t nFrameRefId, uint64_t nTime)
    DEMO_REQUIRES(pRecord->lock);

}  // namespace

BurstReceiverState (&g_BurstReceiver)[kBurstHighways] = s_receiverRecords.value;
int32_t g_nRecvTsDefault = -1;

void DemoCheckFrameRefContinuity(int32_t nSourceId, uint64_t nPrev, uint64_t nThis, uint32_t cbLength) {
    if (nPrev >= nThis) {
        DemoPrint("DemoBurstReceiver[%d] nFrameRefId did not increment previous value\n", nSourceId);
        DemoDumpFrameRefId("Previous", nPrev);
        DemoDumpFrameRefId("This", nThis);
        if (nThis == 0) DemoPrint("DemoBurstReceiver[%d] ID is zero\n", nSourceId);
        if (nThis == nPrev) DemoPrint("DemoBurstReceiver[%d] Frame Reference ID is equal\n", nSourceId);
    }
    // An id that rose by at least the buffer's frames passes; below that count the difference wraps
    // and passes as well.
    const uint64_t nFrames = cbLength / kFrameBytes;
    if (nPrev > nThis - nFrames) {
        DemoPrint("DemoBurstReceiver[%d] nFrameRefId range is not correct for buffer size %d\n", nSourceId,
                  static_cast<int>(cbLength));
        DemoPrint("  Previous frame ID %llu, this frame ID %llu\n", static_cast<unsigned long long>(nPrev),
                  static_cast<unsigned long long>(nThis));
        if (cbLength != static_cast<uint32_t>(kBufferBytes)) {
            DemoPrint("DemoBurstReceiver[%d] Receive a short buffer size %d should be %d\n", nSourceId,
                      static_cast<int>(cbLength), kBufferBytes);
        }
        DemoDumpFrameRefId("Previous", nPrev);
        DemoDumpFrameRefId("This", nThis);
    }
}

uint64_t DemoFramesLost(uint64_t nPrev, uint64_t nThis, uint32_t cbLength) {
    const uint64_t nFrames = cbLength / kFrameBytes;
    if (nThis <= nPrev || nThis - nPrev <= nFrames) return 0;
    return nThis - nPrev - nFrames;
}

bool DemoFrameRefRoseByBuffer(uint64_t nPrev, uint64_t nThis, uint32_t cbLength) {
    return nThis > nPrev && nThis - nPrev >= cbLength / kFrameBytes;
}

int32_t DemoReceiverHandleBuffer(int32_t nSourceId, BurstReceiverState* pRecord, const uint8_t* pBuffer,
                                 uint32_t cbLength, uint64_t nFrameRefId, uint64_t nTime) {
    const int32_t cbWorking = DemoReceiverCheckBuffer(nSourceId, pRecord, pBuffer, cbLength, nFrameRefId, nTime);
    if (cbWorking > 0 && pRecord->pFile != nullptr) {
        DemoRecordWriterPut(nSourceId, pRecord->pFile, pRecord->nSingleTs, pBuffer, cbWorking);
    }
    return cbWorking;
}

void DemoReceiverDropFile(BurstReceiverState* pRecord) {
    DemoRecordWriterClose(pRecord->pFile);
    pRecord->pFile = nullptr;
}

void DemoReceiverFileSettle(void) { DemoRecordWriterDrain(kFileSettleMs); }

namespace {

int32_t DemoReceiverCheckBuffer(int32_t nSourceId, BurstReceiverState* pRecord, const uint8_t* pBuffer,
                                uint32_t cbLength, uint64_t nFrameRefId, uint64_t nTime) {
    if (cbLength % kFrameBytes != 0) {
        DemoPrint("DemoBurstReceiver[%d] Buffer contains a partial frame\n", nSourceId);
        DemoPrint("DemoBurstReceiver[%d] Buf size %d, Frame size %d\n", nSourceId, static_cast<int>(cbLength),
                  kFrameBytes);
    }
    const int32_t cbWorking = static_cast<int32_t>(cbLength - cbLength % kFrameBytes);
    if (cbWorking == 0) {
        DemoPrint("DemoBurstReceiver[%d] Buffer contains no data, empty\n", nSourceId);
        return 0;
    }
    DemoCheckFrameRefContinuity(nSourceId, pRecord->nPrevFrameRefId, nFrameRefId, cbLength);
    if (pRecord->nPrevFrameRefId >= nFrameRefId) pRecord->nFrameRefNotRising.fetch_add(1);
    // The first buffer after a start has nothing to compare with: frames that went by while the receiver
    // was stopped were never asked for. Printed after the reference checks, so it reads as their verdict.
    const uint64_t nLost =
        pRecord->bFrameRefSeen != 0 ? DemoFramesLost(pRecord->nPrevFrameRefId, nFrameRefId, cbLength) : 0;
    if (nLost > 0) {
        DemoPrint("DemoBurstReceiver[%d] %llu frames lost before frame ID %llu\n", nSourceId,
                  static_cast<unsigned long long>(nLost), static_cast<unsigned long long>(nFrameRefId));
        pRecord->nFramesLost.fetch_add(nLost);
    }
    pRecord->bFrameRefCompared = pRecord->bFrameRefSeen;
    // An id that did not rise by the buffer's frames is no base to count from: the next buffer is not
    // compared with it (a wrong id followed by a right one loses nothing).
    pRecord->bFrameRefSeen = DemoFrameRefRoseByBuffer(pRecord->nPrevFrameRefId, nFrameRefId, cbLength) ? 1 : 0;
    if (++pRecord->nBuffersReceived == 0) pRecord->nBuffersReceived = 1;
    pRecord->nPrevFrameRefId = nFrameRefId;
    if (pRecord->bVerbose.load() != 0) DemoPrintVerboseLine(nSourceId, pBuffer, cbWorking, nFrameRefId, nTime);
    int32_t nTests = 0;
    const DemoPatternTest* const* ppTests = DemoPatternTests(&nTests);
    for (int32_t i = 0; i < nTests; ++i) {
        if (ppTests[i]->pfnCheck != nullptr) ppTests[i]->pfnCheck(nSourceId, pRecord, pBuffer, cbWorking, nLost);
    }
    return cbWorking;
}

}  // namespace

void DemoBurstReceiver(int32_t nSourceId) {
    if (nSourceId < 0 || nSourceId >= kBurstHighways) {
        DemoPrint("DemoBurstReceiver: Invalid nSourceId(%d)...\n", nSourceId);
        return;
    }
    BurstReceiverState& record = g_BurstReceiver[nSourceId];
    const uint64_t nShare = static_cast<uint64_t>(g_nBurstNotifyValue.load()) * kTransferFrames;
    uint64_t nFramesTaken = 0;   // by this event's reads
    bool bServed = false;        // the event was weighed against what was read ahead
    for (int32_t nRead = 0; nRead < kMaxReadsPerEvent; ++nRead) {
        if (record.bRunning.load() == 0 || (nRead > 0 && g_bQuit.load() != 0)) break;
        // Held for the whole buffer but its write: 'r' and 'a' take the file only between buffers or
        // leave it to this step to close after its write, and the exit handler, should a failed read end
        // the process from here, closes it on this thread (the lock is recursive).
        DemoRecordGuard guard(record.lock);
        if (record.bRunning.load() == 0 || g_bQuit.load() != 0) break;
        bServed = true;
        // Reads of earlier events took this event's frames: nothing of it is left to read.
        if (nRead == 0 && record.nFramesAhead >= nShare) {
            record.nFramesAhead -= nShare;
            return;
        }
        uint8_t* pBuffer = s_recvBuf[nSourceId];
        uint32_t cbLength = kBufferBytes;
        uint64_t nFrameRefId = 0;
        uint64_t nTime = 0;
        const int32_t nResult = ZemBurstReadDataEx(g_hPhysDevs.hBurst, nSourceId, pBuffer, &cbLength,
                                                   &nFrameRefId, &nTime);
        DemoCheckResult(nResult);
        // A failed read leaves the buffer undefined: nothing of it is used. A length beyond the buffer is
        // never trusted either.
        if (nResult < 0) cbLength = 0;
        if (cbLength > static_cast<uint32_t>(kBufferBytes)) cbLength = kBufferBytes;
        // A read after a full buffer that finds nothing waiting is no buffer: the event's data is all in.
        if (nRead > 0 && cbLength == 0) break;
        // Some of this event's frames were read ahead by earlier events: the rest came in since.
        if (nRead == 0 && nResult >= 0 && cbLength == 0 && record.nFramesAhead > 0) {
            record.nFramesAhead = 0;
            return;
        }
        const int32_t cbWorking = DemoReceiverHandleBuffer(nSourceId, &record, pBuffer, cbLength, nFrameRefId, nTime);
        nFramesTaken += static_cast<uint64_t>(cbWorking / kFrameBytes);
        if (nResult < 0 || cbLength != static_cast<uint32_t>(kBufferBytes)) break;
    }
    // What this event took beyond its share belongs to the events after it; what it found short of its
    // share was taken by the events before it.
    if (!bServed) return;
    DemoRecordGuard guard(record.lock);
    record.nFramesAhead += nFramesTaken;
    record.nFramesAhead = record.nFramesAhead > nShare ? record.nFramesAhead - nShare : 0;
}

void DemoReceiverRun(BurstReceiverState* pRecord) {
    if (pRecord->bRunning.load() == 0) {
        pRecord->bFrameRefSeen = 0;
        pRecord->nFramesAhead = 0;
    }
    pRecord->bRunning.store(1);
}

void DemoReceiverStart(void) {
    BurstReceiverState& record = g_BurstReceiver[0];
    DemoRecordGuard guard(record.lock);
    DemoReceiverRun(&record);
}

void DemoCmdReceiverStart(char) {
    BurstReceiverState& record = g_BurstReceiver[0];
    {
        DemoRecordGuard guard(record.lock);
        if (record.bRunning.load() == 0) {
            DemoReceiverRun(&record);
            return;
        }
        if (record.pFile == nullptr) {
            DemoPrint("Burst Receiver[%d] already running.\n", 0);
            return;
        }
        DemoPrint("DemoBurstReceiver[%d]: Closing file\n", 0);
        DemoReceiverDropFile(&record);
    }
    DemoReceiverFileSettle();
}

void DemoCmdReceiverFile(char) {
    BurstReceiverState& record = g_BurstReceiver[0];
    {
        DemoRecordGuard guard(record.lock);
        if (record.bRunning.load() != 0 && record.pFile != nullptr) {
            DemoPrint("Burst Receiver[%d] Thread already running.\n", 0);
            return;
        }
    }
    DemoPrint("BurstReceiver[%d]. Please enter file to receive: ", 0);
    FILE* pFile = DemoPromptOpenFile("wb");
    if (pFile == nullptr) return;
    // Unbuffered: each buffer is one write, so a failed write is reported with the buffer it belongs to
    // and the count written is what reached the file, not what a stream buffer took.
    std::setvbuf(pFile, nullptr, _IONBF, 0);
    DemoPrint("BurstReceiver[%d]. Please enter single TS[0-%d] to receive to file (-1=All) [%d]: ", 0, kLastTsIndex,
              g_nRecvTsDefault);
    if (!DemoReadSignedDefault(&g_nRecvTsDefault)) {
        std::fclose(pFile);
        return;
    }
    DemoRecordGuard guard(record.lock);
    DemoReceiverDropFile(&record);   // a file left by a stopped receiver
    record.nSingleTs = g_nRecvTsDefault;
    record.pFile = pFile;
    DemoReceiverRun(&record);
}

void DemoCmdReceiverVerbose(char) {
    BurstReceiverState& record = g_BurstReceiver[0];
    const int32_t bVerbose = record.bVerbose.load() ? 0 : 1;
    record.bVerbose.store(bVerbose);
    DemoPrint("Setting verbose setting to %s for Burst Receiver[%d] Thread\n", bVerbose ? "ON" : "OFF", 0);
}

void DemoCmdAbort(char) {
    BurstReceiverState& record = g_BurstReceiver[0];
    {
        DemoRecordGuard guard(record.lock);
        if (record.pFile != nullptr) {
            DemoPrint("DemoBurstReceiver[%d]: Closing file\n", 0);
            DemoReceiverDropFile(&record);
        }
        record.bRunning.store(0);
    }
    DemoReceiverFileSettle();
    DemoSenderAbort();
    int32_t nTests = 0;
    const DemoPatternTest* const* ppTests = DemoPatternTests(&nTests);
    for (int32_t i = 0; i < nTests; ++i) {
        if (ppTests[i]->pfnAbort != nullptr) ppTests[i]->pfnAbort();
    }
}

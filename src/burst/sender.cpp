// Burst sender: fills the 32 KiB transmit buffer for each transmit event.
// SPDX-License-Identifier: MIT
#include "burst/sender.h"
#include <cstring>
#include <limits>
#include "burst/pattern_test.h"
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

constexpr int32_t kSingleTsChunk = kBufferFrames;   // file bytes per buffer in single-timeslot mode
constexpr uint8_t kSendFill = 0xA5;
constexpr uint8_t kSinglePad = 0xFF;

DemoNeverDestroyed<BurstSenderState[kBurstHighways]> s_senderRecords;

// What the step read with the lock released, for the fill that follows it. Main event thread only.
uint8_t s_readAhead[kBufferBytes];

// A start finds no file while idle; one left behind (a shutdown that stopped a file send) is closed here
// rather than lost, or left to the step that is reading it. Caller holds the lock.
void DemoSenderDropFile(BurstSenderState* pRecord) DEMO_REQUIRES(pRecord->lock) {
    pRecord->cbTaken = 0;
    pRecord->bHeld = 0;
    pRecord->bReadAhead = 0;
    DemoSharedFileDrop(&pRecord->file);
}

// The next cb bytes of the file: those the step read ahead, else a read now.
size_t DemoSenderRead(BurstSenderState* pRecord, uint8_t* pDest, size_t cb) DEMO_REQUIRES(pRecord->lock) {
    if (pRecord->bReadAhead == 0) return std::fread(pDest, 1, cb, pRecord->file.pFile);
    pRecord->bReadAhead = 0;
    const size_t cbAhead = static_cast<size_t>(pRecord->cbReadAhead);
    const size_t cbCopy = cbAhead < cb ? cbAhead : cb;
    std::memcpy(pDest, s_readAhead, cbCopy);
    return cbCopy;
}

// Reads the chunk of the next fill with the lock released (held once on entry and on return).
// A command may take the file away meanwhile; it is then closed here, and what was read goes with it.
void DemoSenderReadAheadUnlocked(BurstSenderState* pRecord) DEMO_REQUIRES(pRecord->lock) {
    const size_t cbChunk = pRecord->nSingleTs == kAllTimeslots ? sizeof(s_readAhead) : size_t{kSingleTsChunk};
    FILE* pFile = DemoSharedFileBeginUse(&pRecord->file);
    pRecord->lock.Unlock();
    const size_t cbRead = std::fread(s_readAhead, 1, cbChunk, pFile);
    pRecord->lock.Lock();
    if (!DemoSharedFileEndUse(&pRecord->file, pFile)) return;
    pRecord->bReadAhead = 1;
    pRecord->cbReadAhead = static_cast<int32_t>(cbRead);
}

void DemoSenderEndFile(BurstSenderState* pRecord) DEMO_REQUIRES(pRecord->lock) {
    DemoPrint("DemoBurstSender[%d]: Transmission complete. Closing file\n", 0);
    DemoSenderDropFile(pRecord);
    pRecord->bRunning.store(0);
}

// Reads the next chunk of the file into sendBuf; returns the byte count to send, 0 at the end of the file.
int32_t DemoSenderReadChunk(BurstSenderState* pRecord) DEMO_REQUIRES(pRecord->lock) {
    std::memset(pRecord->sendBuf, kSendFill, sizeof(pRecord->sendBuf));
    if (pRecord->nSingleTs == kAllTimeslots) {
        return static_cast<int32_t>(DemoSenderRead(pRecord, pRecord->sendBuf, sizeof(pRecord->sendBuf)));
    }
    uint8_t side[kSingleTsChunk];
    const size_t cbRead = DemoSenderRead(pRecord, side, sizeof(side));
    if (cbRead == 0) return 0;
    std::memset(side + cbRead, kSinglePad, sizeof(side) - cbRead);
    const int32_t nPlaced = g_Options.nBoardType == kBoardVorn8MUsb
                                ? DemoScatterSingleTs(pRecord->sendBuf, pRecord->nSingleTs, side, kSingleTsChunk)
                                : 0;
    if (nPlaced != kSingleTsChunk) {
        DemoPrint("DemoBurstSender[%d]: byteCount (%d) != cbSingleTsBuf (%d)\n", 0, nPlaced, kSingleTsChunk);
    }
    return kSingleTsChunk * kFrameBytes;
}

bool DemoSenderFillFromFile(BurstSenderState* pRecord) DEMO_REQUIRES(pRecord->lock) {
    // A looped file that is still empty after its rewind ends as a file without looping would:
    // reading it again would only spin.
    bool bRewound = false;
    for (;;) {
        pRecord->cbSend = DemoSenderReadChunk(pRecord);
        if (pRecord->cbSend != 0) return true;
        if (pRecord->bLoop.load() == 0 || bRewound) {
            DemoSenderEndFile(pRecord);
            return false;
        }
        if (pRecord->bVerbose.load() != 0) {
            DemoPrint("DemoBurstSender[%d]: Transmission complete. Starting file from the beginning.\n", 0);
        }
        std::rewind(pRecord->file.pFile);
        bRewound = true;
    }
}

void DemoSenderAlreadyRunning(void) { DemoPrint("Burst Sender[%d] already running.\n", 0); }

// Li + TS * 8 from unchecked answers, kept inside the 32-bit range.
int32_t DemoSingleTsIndex(int32_t nLi, int32_t nTs) {
    const int64_t nIndex = int64_t{nLi} + int64_t{nTs} * kLiCount;
    if (nIndex > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (nIndex < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(nIndex);
}

}  // namespace

BurstSenderState (&g_BurstSender)[kBurstHighways] = s_senderRecords.value;
int32_t g_nSendLiDefault = 0;
int32_t g_nSendTsDefault = 1;
const uint8_t g_ZeroSendBuf[kBufferBytes] = {};

void DemoFillCountingPattern(uint8_t* pBuffer) {
    for (int32_t nGroup = 0; nGroup < kBufferBytes / kLiCount; ++nGroup) {
        const uint8_t w = static_cast<uint8_t>(nGroup % 10);
        uint8_t* pGroup = pBuffer + nGroup * kLiCount;
        pGroup[0] = w;
        pGroup[1] = static_cast<uint8_t>(w | 0x10);
        pGroup[2] = static_cast<uint8_t>(w | 0x20);
        pGroup[3] = static_cast<uint8_t>(w | 0x40);
        pGroup[4] = pGroup[5] = pGroup[6] = pGroup[7] = 0;
    }
}

void DemoFillFixedValue(uint8_t* pBuffer, uint32_t nValue) {
    for (int32_t nOffset = 0; nOffset < kBufferBytes; nOffset += 4) {
        pBuffer[nOffset] = static_cast<uint8_t>(nValue);
        pBuffer[nOffset + 1] = static_cast<uint8_t>(nValue >> 8);
        pBuffer[nOffset + 2] = static_cast<uint8_t>(nValue >> 16);
        pBuffer[nOffset + 3] = static_cast<uint8_t>(nValue >> 24);
    }
}

void DemoFillGammaPattern(uint8_t* pBuffer, uint8_t* pGammaPattern) {
    // Counted in a copy of its own, which the compiler knows apart from the buffer: a frame is then a
    // few wide additions and one copy.
    uint8_t abPattern[kFrameBytes];
    std::memcpy(abPattern, pGammaPattern, sizeof(abPattern));
    for (int32_t nFrame = 0; nFrame < kBufferFrames; ++nFrame) {
        for (uint8_t& b : abPattern) b = static_cast<uint8_t>(b + 1);
        std::memcpy(pBuffer + nFrame * kFrameBytes, abPattern, sizeof(abPattern));
    }
    std::memcpy(pGammaPattern, abPattern, sizeof(abPattern));
}

int32_t DemoScatterSingleTs(uint8_t* pBuffer, int32_t nSingleTs, const uint8_t* pSide, int32_t cbSide) {
    int32_t nPlaced = 0;
    for (int32_t j = 0; j < cbSide; ++j) {
        const int64_t nPos = int64_t{nSingleTs} + int64_t{kFrameBytes} * j;
        if (nPos >= kBufferBytes) break;
        if (nPos < 0) continue;   // an index below -1: its first frames have no such position
        pBuffer[nPos] = pSide[j];
        ++nPlaced;
    }
    return nPlaced;
}

bool DemoSenderFillNext(BurstSenderState* pRecord) {
    if (pRecord->file.pFile != nullptr) return DemoSenderFillFromFile(pRecord);
    int32_t nTests = 0;
    const DemoPatternTest* const* ppTests = DemoPatternTests(&nTests);
    for (int32_t i = 0; i < nTests; ++i) {
        if (ppTests[i]->pfnFill != nullptr && ppTests[i]->pfnFill(pRecord, pRecord->sendBuf, pRecord->cbSend)) return true;
    }
    pRecord->cbSend -= pRecord->cbSend % kFrameBytes;
    return true;
}

void DemoBurstSender(int32_t nSourceId) {
    if (nSourceId != 0) {
        DemoPrint("DemoBurstSender: Invalid nSourceId(%d)!\n", nSourceId);
        return;
    }
    BurstSenderState& record = g_BurstSender[0];
    if (record.bRunning.load() == 0 || g_bQuit.load() != 0) return;
    // Held through the send but the file read: a failed send may ask the exit question, and the exit
    // handler then closes the file on this thread (the lock is recursive).
    DemoRecordGuard guard(record.lock);
    // 'a' may have stopped the sender, or the program begun to end, while this step waited for the lock.
    if (record.bRunning.load() == 0 || g_bQuit.load() != 0) return;
    if (record.bHeld == 0 && record.file.pFile != nullptr && record.bReadAhead == 0) {
        DemoSenderReadAheadUnlocked(&record);
        if (record.bRunning.load() == 0 || g_bQuit.load() != 0) return;
    }
    // The rest of a buffer the board took only in part, or not at all, goes out before anything new is
    // filled.
    if (record.bHeld == 0 && !DemoSenderFillNext(&record)) return;
    DemoCheckResult(DemoSenderSendRest(&record));
}

int32_t DemoSenderSendRest(BurstSenderState* pRecord) {
    const uint32_t cbOffered = static_cast<uint32_t>(pRecord->cbSend - pRecord->cbTaken);
    uint32_t cbLength = cbOffered;
    const int32_t nResult = ZemBurstSendData(g_hPhysDevs.hBurst, 0, pRecord->sendBuf + pRecord->cbTaken, &cbLength);
    // A failed send is reported by the caller; the next step starts a new buffer, as it always has.
    if (nResult < 0 || cbLength >= cbOffered) {
        pRecord->cbTaken = 0;
        pRecord->bHeld = 0;
        return nResult;
    }
    DemoPrint("Burst Sender[%d] board took %u of %u bytes\n", 0, cbLength, cbOffered);
    pRecord->cbTaken += static_cast<int32_t>(cbLength);
    pRecord->bHeld = 1;
    return nResult;
}

namespace {

// Starts a pattern send ('s', 'P') unless the sender runs: fill writes the pattern into the send buffer.
template <typename Fill>
void DemoSenderStartPattern(Fill fill) {
    BurstSenderState& record = g_BurstSender[0];
    DemoRecordGuard guard(record.lock);
    if (record.bRunning.load() != 0) {
        DemoSenderAlreadyRunning();
        return;
    }
    DemoPrint("BurstSender[%d]. Continously send static values\n", 0);
    DemoSenderDropFile(&record);
    fill(record.sendBuf);
    record.cbSend = kBufferBytes;
    record.bRunning.store(1);
}

}  // namespace

void DemoCmdSenderCounting(char) {
    DemoSenderStartPattern([](uint8_t* pBuffer) {
        if (g_Options.nBoardType != kBoardVorn8MUsb) return;
        DemoPrint("BurstSender[%d]. ExpressCard\n", 0);
        DemoFillCountingPattern(pBuffer);
    });
}

void DemoCmdSenderFixed(char) {
    DemoConsolePrint("Enter fixed value (ie 0x12345678) : ");
    // The value is a bit pattern: read unsigned so that 0xFFFFFFFF and 0x80000000 go out as typed.
    uint32_t nValue = 0;
    if (!DemoReadUnsignedDefault(&nValue)) return;
    DemoSenderStartPattern([nValue](uint8_t* pBuffer) { DemoFillFixedValue(pBuffer, nValue); });
}

void DemoCmdSenderFile(char) {
    BurstSenderState& record = g_BurstSender[0];
    if (record.bRunning.load() != 0) {
        DemoSenderAlreadyRunning();
        return;
    }
    DemoPrint("BurstSender. Please enter file to send: ");
    FILE* pFile = DemoPromptOpenFile("rb");
    if (pFile == nullptr) return;
    DemoPrint("Do you want to send from all timeslots ('y') or just one TS from one Li (n)? \n");
    const int32_t nKey = OsaConsoleGetCh() & 0xFF;
    int32_t nSingleTs = kAllTimeslots;
    if (nKey == 'y' || nKey == 'Y') {
        DemoPrint("Sending from all timeslots (256 bytes per frame)\n");
    } else {
        DemoPrint("BurstSender. Please enter Li (0-3) [%d]: ", g_nSendLiDefault);
        bool bAnswered = DemoReadSignedDefault(&g_nSendLiDefault);
        if (bAnswered) {
            DemoPrint("BurstSender. Please enter TS (1-31) [%d]: ", g_nSendTsDefault);
            bAnswered = DemoReadSignedDefault(&g_nSendTsDefault);
        }
        if (!bAnswered) {
            std::fclose(pFile);
            return;
        }
        nSingleTs = DemoSingleTsIndex(g_nSendLiDefault, g_nSendTsDefault);
        DemoPrint("Sending from Li%d TS%d (which is index %d in the 256-byte frame)\n", g_nSendLiDefault,
                  g_nSendTsDefault, nSingleTs);
    }
    DemoRecordGuard guard(record.lock);
    DemoSenderDropFile(&record);
    record.file.pFile = pFile;
    record.nSingleTs = nSingleTs;
    record.bVerbose.store(1);
    record.bRunning.store(1);
}

void DemoCmdSenderLoop(char) {
    BurstSenderState& record = g_BurstSender[0];
    const int32_t bLoop = record.bLoop.load() ? 0 : 1;
    record.bLoop.store(bLoop);
    DemoPrint("Setting loop file sends %s for Burst Sender[%d] Thread\n", DemoOnOff(bLoop), 0);
}

void DemoCmdSenderVerbose(char) {
    BurstSenderState& record = g_BurstSender[0];
    const int32_t bVerbose = record.bVerbose.load() ? 0 : 1;
    record.bVerbose.store(bVerbose);
    DemoPrint("Setting verbose setting to %s for Burst Sender[%d] Thread\n", DemoOnOff(bVerbose), 0);
}

void DemoCmdSendZeroBuffer(char) {
    uint32_t cbLength = kBufferBytes;
    const int32_t nResult = ZemBurstSendData(g_hPhysDevs.hBurst, 0, g_ZeroSendBuf, &cbLength);
    if (nResult != 0) {
        DemoPrint("ZemBurstSendData failed. zemRc = %.8X\n", static_cast<unsigned int>(nResult));
    } else {
        DemoPrint("ZemBurstSendData success\n");
    }
    if (cbLength != static_cast<uint32_t>(kBufferBytes)) {
        DemoPrint("Error: Did not send full buffer. ui32=%d\n", static_cast<int>(cbLength));
        DemoExitPrompt();
    }
}

void DemoSenderStartGamma(void) {
    BurstSenderState& record = g_BurstSender[0];
    DemoRecordGuard guard(record.lock);
    if (record.bRunning.load() != 0) {
        DemoPrint("Burst Sender Hwy[%d] already running.\n", 0);
        DemoPrint("If GAMMA data pattern is not being sent test will fail\n");
        return;
    }
    DemoPrint("Burst Sender Hwy[%d]. Sending a gamma pattern continuously\n", 0);
    DemoSenderDropFile(&record);
    for (int32_t i = 0; i < kFrameBytes; ++i) record.gammaPattern[i] = static_cast<uint8_t>(i);
    record.cbSend = kBufferBytes;
    record.bRunning.store(1);
}

void DemoSenderAbort(void) {
    BurstSenderState& record = g_BurstSender[0];
    DemoRecordGuard guard(record.lock);
    if (record.file.pFile != nullptr) DemoPrint("mBurstSender[%d]: Closing file\n", 0);
    DemoSenderDropFile(&record);
    record.bRunning.store(0);
}

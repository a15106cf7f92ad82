// Gamma test: per-timeslot check of the gamma pattern after its round trip.
// SPDX-License-Identifier: MIT
#include "pattern/gamma/gamma.h"
#include <cstring>
#include <limits>
#include "burst/sender.h"
#include "core/output.h"
#include "devices/devices.h"
#include "platform/zem_drv.h"

namespace {

constexpr int32_t kFrameWords = kFrameBytes / kWordBytes;
constexpr uint8_t kFirstGammaCount = 1;   // the count of the first frame a freshly started sender sends
constexpr uint32_t kFramesPerSecond = 8000;
// A second of a Li carries 32 x 8 x 8000 bits; 1e-3 of them in error makes it severely errored.
constexpr int64_t kSevereErrors = kTimeslots * 8 * kFramesPerSecond / 1000;

// Adds 1 to each of the eight bytes of a word, modulo 256 per byte (no carry between bytes).
uint64_t DemoAddOnePerByte(uint64_t nWord) {
    constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
    constexpr uint64_t kHigh = 0x8080808080808080ull;
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    return ((nWord & kLow7) + kOnes) ^ (nWord & kHigh);
}

// The per-byte rule for the eight positions of a word that differs from what was expected; position j
// of a word is Li j.
void DemoCountWordMismatches(int32_t* pErrors, int64_t* pSecondErrors, const uint8_t* pReceived, uint64_t nExpected) {
    uint8_t expected[kWordBytes];
    std::memcpy(expected, &nExpected, sizeof(expected));
    for (int32_t j = 0; j < kWordBytes; ++j) {
        if (pReceived[j] == expected[j]) continue;
        ++pSecondErrors[j];
        if (pErrors[j] < std::numeric_limits<int32_t>::max()) ++pErrors[j];
    }
}

// A second with AIS on the Li is severely errored (and so, ten in a row, unavailable).
void DemoGammaSecondAdd(const GammaSeconds& seconds, int32_t nLi, G821Counter* pCounter) {
    const bool bAis = seconds.bAis[nLi] != 0;
    DemoG821AddSecond(pCounter, seconds.errors[nLi] != 0 || seconds.bLost != 0 || bAis,
                      seconds.errors[nLi] >= kSevereErrors || seconds.bLost != 0 || bAis);
}

constexpr uint32_t kAttrTxUnderruns = 32;   // the transmit DMA overrun/underrun counter
constexpr uint64_t kIdleFramesPerUnderrun = kTransferFrames;

bool DemoReadBoardUnderruns(uint32_t* pnValue) {
    return ZemDrvGetAttributeValueUint32(g_hPhysDevs.hBurst, kAttrTxUnderruns, pnValue) >= 0;
}

std::atomic<DemoUnderrunReader> s_pfnReadUnderruns{DemoReadBoardUnderruns};

// The underruns counted from here on explain the idle frames to come; those before, the frames before.
void DemoTakeUnderrunBase(GammaTestState* pTest) DEMO_REQUIRES(pTest->lock) {
    uint32_t nNow = 0;
    pTest->bUnderrunsRead = s_pfnReadUnderruns.load()(&nNow) ? 1 : 0;
    pTest->nUnderrunsSeen = nNow;
    pTest->nIdleExplained = 0;
}

// A frame of all ones that the underruns explain is idle fill; each explains one transfer's frames.
bool DemoIdleExplained(GammaTestState* pTest) DEMO_REQUIRES(pTest->lock) {
    if (pTest->nIdleExplained == 0) {
        uint32_t nNow = 0;
        if (s_pfnReadUnderruns.load()(&nNow)) {
            // The first reading since a clear is the base: underruns before it explain nothing later.
            if (pTest->bUnderrunsRead != 0) {
                pTest->nIdleExplained += static_cast<uint64_t>(nNow - pTest->nUnderrunsSeen) * kIdleFramesPerUnderrun;
            }
            pTest->nUnderrunsSeen = nNow;
            pTest->bUnderrunsRead = 1;
        }
    }
    if (pTest->nIdleExplained == 0) return false;
    --pTest->nIdleExplained;
    return true;
}

// The Lis that are all ones in a frame (Li j is byte j of each word): AIS on them.
void DemoCountAllOnesLis(GammaTestState* pTest, const uint8_t* pFrame) DEMO_REQUIRES(pTest->lock) {
    for (int32_t nLi = 0; nLi < kLiCount; ++nLi) {
        bool bOnes = true;
        for (int32_t nTs = 0; nTs < kTimeslots && bOnes; ++nTs) bOnes = pFrame[nLi + kLiCount * nTs] == 0xFF;
        if (!bOnes) continue;
        ++pTest->aisFrames[nLi];
        pTest->seconds.bAis[nLi] = 1;
    }
}

// One more frame checked: at a second's end each Li's second goes to its count.
void DemoGammaFrameDone(GammaSeconds* pSeconds) {
    if (++pSeconds->nFrames < kFramesPerSecond) return;
    for (int32_t nLi = 0; nLi < kLiCount; ++nLi) DemoGammaSecondAdd(*pSeconds, nLi, &pSeconds->counters[nLi]);
    pSeconds->nFrames = 0;
    pSeconds->bLost = 0;
    for (int64_t& nErrors : pSeconds->errors) nErrors = 0;
    for (int32_t& bAis : pSeconds->bAis) bAis = 0;
}

// Adds n to each of the eight bytes of a word, modulo 256 per byte.
uint64_t DemoAddPerByte(uint64_t nWord, uint64_t n) {
    uint8_t bytes[kWordBytes];
    std::memcpy(bytes, &nWord, sizeof(bytes));
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(b + n);
    std::memcpy(&nWord, bytes, sizeof(bytes));
    return nWord;
}

// A frame of the gamma pattern taken up where the pattern went on by an unknown count of frames: every
// position differs from what was expected by one and the same amount (idle fill among the lost frames
// held the sender's pattern back by as many frames).
bool DemoIsShiftedFrame(const uint8_t* pFrame, const uint64_t* pExpected) {
    uint8_t expected[kFrameBytes];
    std::memcpy(expected, pExpected, sizeof(expected));
    const uint8_t nShift = static_cast<uint8_t>(pFrame[0] - expected[0]);
    for (int32_t i = 1; i < kFrameBytes; ++i) {
        if (static_cast<uint8_t>(pFrame[i] - expected[i]) != nShift) return false;
    }
    return true;
}

// Idle fill: the board sends frames of 0xFF when its transmit FIFO ran dry. The gamma pattern never
// fills a frame with one value (position i starts at i).
bool DemoIsIdleFrame(const uint8_t* pFrame) {
    constexpr uint64_t kIdle = ~0ull;
    for (int32_t w = 0; w < kFrameWords; ++w) {
        uint64_t nWord = 0;
        std::memcpy(&nWord, pFrame + w * kWordBytes, sizeof(nWord));
        if (nWord != kIdle) return false;
    }
    return true;
}

// The frame's count is the offset most positions show; a position whose offset differs carries another
// position's byte: the one sent with that value. A byte of 0xFF may be a line's all ones, not the
// pattern: it tells nothing. False when fewer than half the positions share an offset: no pattern frame
// (a buffer the sender filled before the test was on).
bool DemoGammaSourcesOf(const uint8_t* pFrame, int16_t* pFrom, uint8_t* pnCount) {
    uint16_t counts[kFrameBytes] = {};
    for (int32_t i = 0; i < kFrameBytes; ++i) ++counts[static_cast<uint8_t>(pFrame[i] - i)];
    int32_t nBest = 0;
    for (int32_t c = 1; c < kFrameBytes; ++c) {
        if (counts[c] > counts[nBest]) nBest = c;
    }
    *pnCount = static_cast<uint8_t>(nBest);
    for (int32_t i = 0; i < kFrameBytes; ++i) {
        const uint8_t nSource = static_cast<uint8_t>(pFrame[i] - nBest);
        pFrom[i] = pFrame[i] == 0xFF || nSource == i ? static_cast<int16_t>(kWiringOwn) : static_cast<int16_t>(nSource);
    }
    return counts[nBest] >= kFrameBytes / 2;
}

// One sampled pattern frame: a source named in samples in a row is the position's wiring. False when
// the frame is no gamma frame (no count that most positions agree on: the sender's buffer before the
// pattern, noise), which tells nothing.
bool DemoGammaSampleWiring(GammaWiring* pWiring, const uint8_t* pFrame, bool bLostBefore) {
    int16_t from[kFrameBytes];
    uint8_t nCount = 0;
    if (!DemoGammaSourcesOf(pFrame, from, &nCount)) return false;
    // The sender's first frame carries count 1 at every position (it counts before it fills): a board
    // that shifted every position by K shows count 1 - K, which no position's offset can tell.
    if (pWiring->bPhasePending != 0) {
        pWiring->bPhasePending = 0;
        if (!bLostBefore) pWiring->nShift = static_cast<uint8_t>(kFirstGammaCount - nCount);
    }
    for (int32_t i = 0; i < kFrameBytes; ++i) {
        if (pFrame[i] == 0xFF) continue;
        if (from[i] == pWiring->from[i]) {
            if (pWiring->nSeen[i] < kWiringSamplesToTell) ++pWiring->nSeen[i];
        } else {
            pWiring->from[i] = from[i];
            pWiring->nSeen[i] = 1;
        }
    }
    return true;
}

void DemoGammaWiringClear(GammaWiring* pWiring, bool bSenderFresh) {
    for (int16_t& nFrom : pWiring->from) nFrom = kWiringOwn;
    for (uint32_t& nSeen : pWiring->nSeen) nSeen = 0;
    pWiring->bPhasePending = bSenderFresh ? 1 : 0;
    pWiring->nShift = 0;
}

// The test's seconds and idle frames start afresh; the caller holds the receiver record's lock.
void DemoGammaSecondsClear(const BurstReceiverState& record) {
    const uint64_t nLostSeen = record.nFramesLost.load();
    DemoGuard guard(g_GammaTest.lock);
    g_GammaTest.seconds = GammaSeconds{};
    g_GammaTest.seconds.nLostSeen = nLostSeen;
    g_GammaTest.nIdleFrames.store(0);
    for (uint64_t& nFrames : g_GammaTest.aisFrames) nFrames = 0;
}

}  // namespace

GammaTestState g_GammaTest;

void DemoGammaCheck(BurstReceiverState* pRecord, const uint8_t* pBuffer, int32_t cbLength) {
    // After a frame, every position expects the byte it received plus one, whether or not it matched;
    // only the mismatches need a look at single bytes.
    uint64_t expected[kFrameWords];
    std::memcpy(expected, pRecord->gammaExpected, sizeof(expected));
    DemoGuard guard(g_GammaTest.lock);
    GammaSeconds& seconds = g_GammaTest.seconds;
    // Frames lost before this buffer belong to the second under way.
    const uint64_t nLost = pRecord->nFramesLost.load();
    if (nLost != seconds.nLostSeen) {
        seconds.bLost = 1;
        // The frame reference says how many frames never arrived: the pattern went on by as many, so
        // the expectation does too, and the loss is the overrun's, not an error of every position.
        const uint64_t nSkipped = nLost - seconds.nLostSeen;
        for (uint64_t& nWord : expected) nWord = DemoAddPerByte(nWord, nSkipped);
    }
    if (nLost != seconds.nLostSeen) seconds.bTakeUp = 1;
    seconds.nLostSeen = nLost;
    uint64_t nIdle = 0;   // idle frames are not checked: they carry no pattern
    bool bSampled = false;
    // The sender's first frame is known by its count only when nothing before it could have gone by
    // unseen: no frames lost since the switch, and this buffer's frame reference compared with the one
    // before it (a receive thread late for its first buffer may find the ring overrun, and that loss is
    // never named).
    const bool bLostBefore = nLost != seconds.nLostSeenAtSwitch || pRecord->bFrameRefCompared == 0;
    for (int32_t nOffset = 0; nOffset + kFrameBytes <= cbLength; nOffset += kFrameBytes) {
        const uint8_t* pFrame = pBuffer + nOffset;
        // Idle fill went out in place of frames the sender was late with; the pattern resumes where it
        // stopped, so the expectation waits. All ones that no underrun explains is the line's alarm
        // signal: checked as any frame.
        const bool bAllOnes = DemoIsIdleFrame(pFrame);
        if (bAllOnes && DemoIdleExplained(&g_GammaTest)) {
            g_GammaTest.nIdleFrames.fetch_add(1);
            ++nIdle;
            seconds.bTakeUp = 1;
            DemoGammaFrameDone(&seconds);
            continue;
        }
        // The buffer's first gamma frame is sampled: a frame before the pattern began (the sender's
        // buffer before the switch) is passed over, so the first sample after the switch is the
        // sender's first frame.
        if (!bSampled && !bAllOnes) bSampled = DemoGammaSampleWiring(&g_GammaTest.wiring, pFrame, bLostBefore);
        if (seconds.bTakeUp != 0 && DemoIsShiftedFrame(pFrame, expected)) std::memcpy(expected, pFrame, sizeof(expected));
        seconds.bTakeUp = 0;
        if (std::memcmp(pFrame, expected, sizeof(expected)) == 0) {
            for (uint64_t& nWord : expected) nWord = DemoAddOnePerByte(nWord);
            DemoGammaFrameDone(&seconds);
            continue;
        }
        DemoCountAllOnesLis(&g_GammaTest, pFrame);
        for (int32_t w = 0; w < kFrameWords; ++w) {
            uint64_t nReceived = 0;
            std::memcpy(&nReceived, pFrame + w * kWordBytes, sizeof(nReceived));
            if (nReceived != expected[w]) {
                DemoCountWordMismatches(pRecord->gammaErrors + w * kWordBytes, seconds.errors, pFrame + w * kWordBytes,
                                        expected[w]);
            }
            expected[w] = DemoAddOnePerByte(nReceived);
        }
        DemoGammaFrameDone(&seconds);
    }
    std::memcpy(pRecord->gammaExpected, expected, sizeof(expected));
    g_GammaTest.nFramesChecked.fetch_add(static_cast<uint64_t>(cbLength / kFrameBytes) - nIdle);
}

void DemoGammaToggle(void) {
    const bool bSenderFresh = g_BurstSender[0].bRunning.load() == 0;
    DemoSenderStartGamma();
    BurstReceiverState& record = g_BurstReceiver[0];
    DemoRecordGuard guard(record.lock);
    if (record.bRunning.load() == 0) {
        DemoPrint("Burst Receiver Hwy[%d] The Burst Receiver is not yet running. Start with 'r' or 'R'.\n", 0);
    } else if (record.bGammaMode.load() == 0) {
        std::memset(record.gammaExpected, 0, sizeof(record.gammaExpected));
        std::memset(record.gammaErrors, 0, sizeof(record.gammaErrors));
        DemoGammaSecondsClear(record);
        {
            DemoGuard wiringGuard(g_GammaTest.lock);
            DemoGammaWiringClear(&g_GammaTest.wiring, bSenderFresh);
            DemoTakeUnderrunBase(&g_GammaTest);
            g_GammaTest.seconds.nLostSeenAtSwitch = g_GammaTest.seconds.nLostSeen;
        }
        record.bGammaMode.store(1);
        DemoPrint("Burst Receiver Hwy[%d] Gamma Test Mode is now enabled\n", 0);
    } else {
        record.bGammaMode.store(0);
        DemoPrint("Burst Receiver Hwy[%d] Gamma Test Mode is now disabled\n", 0);
    }
}

void DemoGammaResetCounters(void) {
    BurstReceiverState& record = g_BurstReceiver[0];
    DemoRecordGuard guard(record.lock);
    std::memset(record.gammaErrors, 0, sizeof(record.gammaErrors));
    DemoGammaSecondsClear(record);
    record.nBuffersReceived = 0;
}

void DemoGammaSetUnderrunReader(DemoUnderrunReader pfnRead) {
    s_pfnReadUnderruns.store(pfnRead != nullptr ? pfnRead : DemoReadBoardUnderruns);
    DemoGuard guard(g_GammaTest.lock);
    DemoTakeUnderrunBase(&g_GammaTest);
}

void DemoGammaAisFrames(uint64_t* pFrames) {
    DemoGuard guard(g_GammaTest.lock);
    for (int32_t nLi = 0; nLi < kLiCount; ++nLi) pFrames[nLi] = g_GammaTest.aisFrames[nLi];
}

void DemoGammaWiring(int16_t* pFrom, int32_t* pnShift) {
    DemoGuard guard(g_GammaTest.lock);
    for (int32_t i = 0; i < kFrameBytes; ++i) {
        pFrom[i] = g_GammaTest.wiring.nSeen[i] >= kWiringSamplesToTell ? g_GammaTest.wiring.from[i]
                                                                        : static_cast<int16_t>(kWiringOwn);
    }
    *pnShift = g_GammaTest.wiring.nShift;
}

bool DemoGammaFrameSources(const uint8_t* pFrame, int16_t* pFrom, uint8_t* pnCount) {
    return DemoGammaSourcesOf(pFrame, pFrom, pnCount);
}

G821Figures DemoGammaLiSeconds(int32_t nLi) {
    DemoGuard guard(g_GammaTest.lock);
    G821Counter counter = g_GammaTest.seconds.counters[nLi];
    if (g_GammaTest.seconds.nFrames != 0) DemoGammaSecondAdd(g_GammaTest.seconds, nLi, &counter);
    return DemoG821Figures(counter);
}

void DemoGammaSnapshot(int32_t* pErrors) {
    BurstReceiverState& record = g_BurstReceiver[0];
    DemoRecordGuard guard(record.lock);
    std::memcpy(pErrors, record.gammaErrors, sizeof(record.gammaErrors));
}

uint32_t DemoBuffersReceived(void) {
    BurstReceiverState& record = g_BurstReceiver[0];
    DemoRecordGuard guard(record.lock);
    return record.nBuffersReceived;
}

void DemoGammaTestReset(void) {
    DemoGuard guard(g_GammaTest.lock);
    g_GammaTest.seconds = GammaSeconds{};
    DemoGammaWiringClear(&g_GammaTest.wiring, false);
    g_GammaTest.nUnderrunsSeen = 0;
    g_GammaTest.bUnderrunsRead = 0;
    g_GammaTest.nIdleExplained = 0;
    for (uint64_t& nFrames : g_GammaTest.aisFrames) nFrames = 0;
    g_GammaTest.nFramesChecked.store(0);
    g_GammaTest.nIdleFrames.store(0);
}

// PRBS pattern engine: the generator and the checker of the test patterns (ITU-T O.150: 2^15-1 and the
// longer ones per line interface, 2^11-1 per timeslot; QRSS and the fixed T1 words per line interface),
// carried in the line's data timeslots only.
// SPDX-License-Identifier: MIT
#include "pattern/prbs/prbs.h"
#include <bit>
#include <cmath>
#include <cstring>
#include "core/options.h"

namespace {

// A register whose stages k and n feed back puts out bits each the sum of the bits k and n before it:
// s(m) = s(m-k) + s(m-n); inverted, the sum of three bits stays the same when all three are inverted,
// so inversion only complements the sum. Over GF(2) the polynomial raised to the 8th power is the same
// polynomial in x^8, so every bit is also the sum of the bits 8k and 8n before it: each byte is the sum
// of the bytes k and n before it (a fixed word of w bytes: the byte w before it). Whole words of eight
// streams, no shifts: the generator and the check of a clean stream, which is most of the work. The
// pattern's register, a bit at a time, is the reference of a stream with errors and the predictor of a
// hunting one. QRSS forces ones where its register would begin 15 zeros: no recurrence holds there, so
// it is generated and checked through the register only.
constexpr uint64_t kLanes01 = 0x0101010101010101ull;
constexpr int32_t kE1Unframed = 3;
constexpr int32_t kT1LastTs = 24;
constexpr int32_t kHistoryBytes = 4;   // the received bytes a hunting stream loads its register from

inline uint64_t DemoLoad(const uint8_t* p) {
    uint64_t n = 0;
    std::memcpy(&n, p, sizeof(n));
    return n;
}
inline void DemoStore(uint8_t* p, uint64_t n) { std::memcpy(p, &n, sizeof(n)); }
inline uint8_t DemoLane(uint64_t nWord, int32_t nLane) { return static_cast<uint8_t>(nWord >> (8 * nLane)); }
// 0xFF in every lane that is not zero.
inline uint64_t DemoLanesNonZero(uint64_t n) {
    n |= n >> 4;
    n |= n >> 2;
    n |= n >> 1;
    return (n & kLanes01) * 0xFF;
}

// Every byte 0xFF.
bool DemoIsIdleFrame(const uint8_t* pFrame) {
    uint64_t nAnd = ~0ull;
    for (int32_t i = 0; i < kFrameBytes; i += kWordBytes) nAnd &= DemoLoad(pFrame + i);
    return nAnd == ~0ull;
}

// Checks nFrameCount whole frames that follow the history.
void DemoPrbsCheckRun(PrbsChecker* pChecker, const uint8_t* pBuffer, int32_t nFrameCount);

struct ByteRecurrence {
    int32_t bFast;
    int32_t nLagA;
    int32_t nLagB;
    uint64_t nInvert;
    int32_t nLagMax;
};

ByteRecurrence DemoByteRecurrence(const PrbsPatternDef& def) {
    if (def.bSuppress14 != 0) return {0, 0, 0, 0, 0};
    if (def.nTap == 0) return {1, def.nStages / 8, 0, 0, def.nStages / 8};
    return {1, def.nTap, def.nStages, def.bInverted != 0 ? ~0ull : 0, def.nStages};
}

uint64_t DemoBitsPerSecond(const PrbsChecker* pChecker) {
    return static_cast<uint64_t>(pChecker->nBitsPerFrame) * kPrbsFramesPerSecond;
}

// Moves the stream's error second to the current one.
void DemoEnterErrorSecond(PrbsChecker* pChecker, PrbsStream* pStream) {
    const uint64_t nSecond = pChecker->nFrames / kPrbsFramesPerSecond + 1;
    if (pStream->nSecond == nSecond) return;
    pStream->nSecond = nSecond;
    pStream->nSecondErrors = 0;
    pStream->bSecondSevere = 0;
}

void DemoMarkSevere(PrbsChecker* pChecker, PrbsStream* pStream) {
    DemoEnterErrorSecond(pChecker, pStream);
    pStream->bSecondSevere = 1;
}

void DemoLoseSync(PrbsChecker* pChecker, PrbsStream* pStream) {
    pStream->bInSync = 0;
    pStream->nMatched = 0;
    ++pStream->nSyncLosses;
    DemoMarkSevere(pChecker, pStream);
}

// A hunting stream: its last received bits (nHist, the last byte lowest) loaded into the register must
// predict the byte c.
void DemoHuntStep(PrbsChecker* pChecker, PrbsStream* pStream, uint8_t c, uint32_t nHist) {
    // A second without sync after the stream had it is a severely errored second.
    if (pStream->bHadSync != 0) DemoMarkSevere(pChecker, pStream);
    PrbsRegister reg{};
    if (!DemoPrbsRegisterFromReceived(*pChecker->pDef, nHist, &reg) ||
        DemoPrbsRegisterNextByte(*pChecker->pDef, &reg) != c) {
        pStream->nMatched = 0;
        return;
    }
    if (++pStream->nMatched < kPrbsSyncBytes) return;
    pStream->bInSync = 1;
    pStream->bHadSync = 1;
    pStream->nClean = 0;
    pStream->nPhaseBits = 0;
    pStream->nPhaseErrors = 0;
    pStream->ref = reg;
}

// One received byte c of a stream whose previous received bytes are nHist (the last lowest).
void DemoPrbsStep(PrbsChecker* pChecker, PrbsStream* pStream, uint8_t c, uint32_t nHist) {
    if (pStream->bInSync == 0) {
        DemoHuntStep(pChecker, pStream, c, nHist);
        return;
    }
    const uint8_t nRef = DemoPrbsRegisterNextByte(*pChecker->pDef, &pStream->ref);
    pStream->nBits += 8;
    // The phase window: the bytes from an errored byte on, kPrbsPhaseBits bits in all.
    if (pStream->nPhaseBits != 0) {
        pStream->nPhaseBits += 8;
        if (pStream->nPhaseBits > kPrbsPhaseBits) pStream->nPhaseBits = 0;
    }
    const uint8_t nDiff = static_cast<uint8_t>(c ^ nRef);
    if (nDiff == 0) {
        if (pStream->nClean < UINT32_MAX) ++pStream->nClean;
        return;
    }
    pStream->nClean = 0;
    const auto nErrors = static_cast<uint32_t>(std::popcount(nDiff));
    pStream->nBitErrors += nErrors;
    DemoEnterErrorSecond(pChecker, pStream);
    pStream->nSecondErrors += nErrors;
    const uint64_t nBitsPerSecond = DemoBitsPerSecond(pChecker);
    if (pStream->nSecondErrors * kPrbsSevereRatioDivisor >= nBitsPerSecond) pStream->bSecondSevere = 1;
    if (pStream->nPhaseBits == 0) {
        pStream->nPhaseBits = 8;
        pStream->nPhaseErrors = 0;
    }
    pStream->nPhaseErrors += nErrors;
    if (pStream->nPhaseErrors >= kPrbsPhaseErrors || pStream->nSecondErrors * kPrbsLossRatioDivisor >= nBitsPerSecond) {
        DemoLoseSync(pChecker, pStream);
    }
}

// Adds the clean frames since nFastFrom to the stream's bits.
void DemoSettleStream(PrbsChecker* pChecker, PrbsStream* pStream) {
    pStream->nBits += (pChecker->nFrames - pStream->nFastFrom) * static_cast<uint64_t>(pChecker->nBitsPerFrame);
    pStream->nFastFrom = pChecker->nFrames;
}

// Checks one stream byte by byte for the current frame. pBytes[j * nStride] for j < nCount are its bytes
// in line order; nHist its last received bytes before them (which a trusted lane's reference equals).
void DemoSlowStream(PrbsChecker* pChecker, int32_t nStream, const uint8_t* pBytes, int32_t nStride, int32_t nCount,
                    uint32_t nHist) {
    PrbsStream* pStream = &pChecker->streams[nStream];
    const int32_t nWord = nStream / kWordBytes;
    const int32_t nLane = nStream % kWordBytes;
    const bool bTrusted = DemoLane(pChecker->trusted[nWord], nLane) != 0;
    // A trusted lane went the fast way until now: its reference is the received bytes.
    if (bTrusted) {
        DemoSettleStream(pChecker, pStream);
        DemoPrbsRegisterFromReceived(*pChecker->pDef, nHist, &pStream->ref);
    }
    for (int32_t j = 0; j < nCount; ++j) {
        const uint8_t c = pBytes[j * nStride];
        DemoPrbsStep(pChecker, pStream, c, nHist);
        nHist = (nHist << 8) | c;
    }
    const bool bNowTrusted = pChecker->bFast != 0 && pStream->bInSync != 0 &&
                             pStream->nClean >= pChecker->nTrustBytes && pStream->nPhaseBits == 0;
    const uint64_t nLaneMask = 0xFFull << (8 * nLane);
    if (bNowTrusted) {
        pChecker->trusted[nWord] |= nLaneMask;
    } else {
        pChecker->trusted[nWord] &= ~nLaneMask;
    }
    pChecker->nUntrusted += (bTrusted ? 1 : 0) - (bNowTrusted ? 1 : 0);
    // The frame now checked is counted; clean frames from the next on are added when settled.
    pStream->nFastFrom = pChecker->nFrames + 1;
}

// Frame f - nBack of a buffer whose earlier frames are in pHistory (kPrbsHistoryFrames, the last at the end).
inline const uint8_t* DemoFrameBack(const uint8_t* pBuffer, const uint8_t* pHistory, int32_t f, int32_t nBack) {
    const int32_t n = f - nBack;
    return n >= 0 ? pBuffer + n * kFrameBytes : pHistory + (kPrbsHistoryFrames + n) * kFrameBytes;
}

// After a buffer of nFrameCount frames: the history keeps the last frames of itself and the buffer.
void DemoKeepHistory(uint8_t* pHistory, const uint8_t* pBuffer, int32_t nFrameCount) {
    constexpr int32_t kAllBytes = kPrbsHistoryFrames * kFrameBytes;
    if (nFrameCount >= kPrbsHistoryFrames) {
        std::memcpy(pHistory, pBuffer + (nFrameCount - kPrbsHistoryFrames) * kFrameBytes, kAllBytes);
        return;
    }
    const int32_t cbNew = nFrameCount * kFrameBytes;
    std::memmove(pHistory, pHistory + cbNew, static_cast<size_t>(kAllBytes - cbNew));
    std::memcpy(pHistory + kAllBytes - cbNew, pBuffer, static_cast<size_t>(cbNew));
}

// The data word nLag bytes before data word k of a Li stream: in this frame, or in the one before.
inline const uint8_t* DemoDataWordBack(const uint8_t* pData, const uint8_t* pPrevData, int32_t k, int32_t nLag,
                                       int32_t nData) {
    return k >= nLag ? pData + (k - nLag) * kWordBytes : pPrevData + (k - nLag + nData) * kWordBytes;
}

// A stream per Li, one frame after pPrev: every Li is one lane of the words of its data timeslots, read
// in place (a copy would cost as much as the check). A clean stream makes every word the inversion word.
void DemoCheckFrameLi(PrbsChecker* pChecker, const uint8_t* pFrame, const uint8_t* pPrev) {
    const int32_t a = pChecker->ts.nFirstTs;
    const int32_t nData = pChecker->ts.nLastTs - a + 1;
    const uint8_t* pData = pFrame + a * kWordBytes;
    const uint8_t* pPrevData = pPrev + a * kWordBytes;
    uint64_t nSlow = ~0ull;
    if (pChecker->bFast != 0) {
        const int32_t nLagA = pChecker->nLagA;
        const int32_t nLagB = pChecker->nLagB;
        uint64_t nAcc = 0;
        if (nLagB == 0) {
            for (int32_t k = 0; k < nData; ++k) {
                nAcc |= DemoLoad(pData + k * kWordBytes) ^ DemoLoad(DemoDataWordBack(pData, pPrevData, k, nLagA, nData));
            }
        } else {
            for (int32_t k = 0; k < nData; ++k) {
                nAcc |= DemoLoad(pData + k * kWordBytes) ^ DemoLoad(DemoDataWordBack(pData, pPrevData, k, nLagA, nData)) ^
                        DemoLoad(DemoDataWordBack(pData, pPrevData, k, nLagB, nData)) ^ pChecker->nInvert;
            }
        }
        nSlow = DemoLanesNonZero(nAcc) | ~pChecker->trusted[0];
    }
    if (nSlow == 0) return;
    for (int32_t nLi = 0; nLi < kLiCount; ++nLi) {
        if (DemoLane(nSlow, nLi) == 0) continue;
        uint32_t nHist = 0;
        for (int32_t k = nData - kHistoryBytes; k < nData; ++k) nHist = (nHist << 8) | pPrevData[k * kWordBytes + nLi];
        DemoSlowStream(pChecker, nLi, pData + nLi, kLiCount, nData, nHist);
    }
}

// Pattern 11, frame f of a buffer: every frame position of a data timeslot is one lane; its earlier bytes
// are at the same place in the frames before.
void DemoCheckFrame11(PrbsChecker* pChecker, const uint8_t* pBuffer, int32_t f) {
    const uint8_t* pFrame = pBuffer + f * kFrameBytes;
    const uint8_t* pBack9 = DemoFrameBack(pBuffer, pChecker->history, f, 9);
    const uint8_t* pBack11 = DemoFrameBack(pBuffer, pChecker->history, f, 11);
    const int32_t iFirst = pChecker->nFirstStream;
    const int32_t iEnd = pChecker->nEndStream;
    uint64_t nAcc = 0;
    for (int32_t i = iFirst; i < iEnd; i += kWordBytes) {
        nAcc |= DemoLoad(pFrame + i) ^ DemoLoad(pBack9 + i) ^ DemoLoad(pBack11 + i);
    }
    if (nAcc == 0 && pChecker->nUntrusted == 0) return;
    const uint8_t* pPrev[kHistoryBytes];
    for (int32_t n = 0; n < kHistoryBytes; ++n) pPrev[n] = DemoFrameBack(pBuffer, pChecker->history, f, kHistoryBytes - n);
    for (int32_t i = iFirst; i < iEnd; i += kWordBytes) {
        const int32_t w = i / kWordBytes;
        const uint64_t nSlow = DemoLanesNonZero(DemoLoad(pFrame + i) ^ DemoLoad(pBack9 + i) ^ DemoLoad(pBack11 + i)) |
                               ~pChecker->trusted[w];
        if (nSlow == 0) continue;
        for (int32_t nLane = 0; nLane < kWordBytes; ++nLane) {
            if (DemoLane(nSlow, nLane) == 0) continue;
            const int32_t nPos = i + nLane;
            uint32_t nHist = 0;
            for (const uint8_t* p : pPrev) nHist = (nHist << 8) | p[nPos];
            DemoSlowStream(pChecker, nPos, pFrame + nPos, 1, 1, nHist);
        }
    }
}

// The second that just ended (the checker's frames a whole number of seconds): each stream that had sync
// gives it to its G.821 count.
void DemoCloseSecond(PrbsChecker* pChecker) {
    const uint64_t nSecond = pChecker->nFrames / kPrbsFramesPerSecond;
    for (int32_t s = pChecker->nFirstStream; s < pChecker->nEndStream; ++s) {
        PrbsStream& stream = pChecker->streams[s];
        if (stream.bHadSync == 0) continue;
        const bool bThis = stream.nSecond == nSecond;
        DemoG821AddSecond(&stream.g821, bThis && (stream.nSecondErrors != 0 || stream.bSecondSevere != 0),
                          bThis && stream.bSecondSevere != 0);
    }
}

// The first frame after frames skipped, pattern per Li: a stream in sync whose bytes in this frame are
// the pattern without an error from their own first bytes on takes its reference from them (the skip may
// have counted idle frames that carried no pattern); a frame with an error leaves the reference as the
// skip put it.
void DemoTakeUpPhase(PrbsChecker* pChecker, const uint8_t* pFrame) {
    const PrbsPatternDef& def = *pChecker->pDef;
    const int32_t a = pChecker->ts.nFirstTs;
    const int32_t nData = pChecker->ts.nLastTs - a + 1;
    const uint8_t* pData = pFrame + a * kWordBytes;
    const uint64_t nPeriod = def.nTap == 0 ? static_cast<uint64_t>(def.nStages)
                                             : (static_cast<uint64_t>(1) << def.nStages) - 1;
    const uint64_t nBack = (nPeriod - (kHistoryBytes * 8) % nPeriod) % nPeriod;
    for (int32_t nLi = 0; nLi < kLiCount; ++nLi) {
        PrbsStream* pStream = &pChecker->streams[nLi];
        if (pStream->bInSync == 0) continue;
        uint32_t nFirst = 0;
        for (int32_t k = 0; k < kHistoryBytes; ++k) nFirst = (nFirst << 8) | pData[k * kWordBytes + nLi];
        PrbsRegister after{};
        if (!DemoPrbsRegisterFromReceived(def, nFirst, &after)) continue;
        bool bClean = true;
        for (int32_t k = kHistoryBytes; k < nData && bClean; ++k) {
            bClean = DemoPrbsRegisterNextByte(def, &after) == pData[k * kWordBytes + nLi];
        }
        if (!bClean) continue;
        // The reference at the frame's first byte: the register a period less those bytes on.
        PrbsRegister ref{};
        DemoPrbsRegisterFromReceived(def, nFirst, &ref);
        DemoPrbsRegisterSkip(def, &ref, nBack);
        const uint64_t nLaneMask = 0xFFull << (8 * nLi);
        if ((pChecker->trusted[0] & nLaneMask) != 0) {
            DemoSettleStream(pChecker, pStream);
            pChecker->trusted[0] &= ~nLaneMask;
            ++pChecker->nUntrusted;
        }
        pStream->ref = ref;
    }
}

}  // namespace

PrbsTimeslots DemoPrbsTimeslotsFor(int32_t nLiMode, int32_t nE1FrameFormat) {
    if (nLiMode == kLiModeT1) return {1, kT1LastTs};
    if (nE1FrameFormat == kE1Unframed) return {0, kTimeslots - 1};
    return {1, kTimeslots - 1};
}

int32_t DemoPrbsStreamAt(const PrbsPatternDef& def, PrbsTimeslots ts, int32_t nFramePos) {
    const int32_t nTs = nFramePos / kLiCount;
    if (nTs < ts.nFirstTs || nTs > ts.nLastTs) return -1;
    return def.bPerTimeslot != 0 ? nFramePos : nFramePos % kLiCount;
}

void DemoPrbsGeneratorStart(PrbsGenerator* pGen, int32_t nPattern, PrbsTimeslots ts) {
    pGen->nPattern = nPattern;
    pGen->pDef = DemoPrbsPatternDef(nPattern);
    pGen->ts = ts;
    std::memset(pGen->history, 0xFF, sizeof(pGen->history));
    if (pGen->pDef == nullptr) return;
    const PrbsPatternDef& def = *pGen->pDef;
    const ByteRecurrence rec = DemoByteRecurrence(def);
    pGen->bFast = rec.bFast;
    pGen->nLagA = rec.nLagA;
    pGen->nLagB = rec.nLagB;
    pGen->nInvert = rec.nInvert;
    for (PrbsRegister& reg : pGen->regs) reg = DemoPrbsRegisterStart(def);
    if (rec.bFast == 0) return;
    // The first bytes from every stage at one, as far back as the recurrence looks, start the history
    // it goes on from.
    uint8_t first[32];
    PrbsRegister reg = DemoPrbsRegisterStart(def);
    for (int32_t i = 0; i < rec.nLagMax; ++i) first[i] = DemoPrbsRegisterNextByte(def, &reg);
    if (def.bPerTimeslot != 0) {
        for (int32_t i = 0; i < rec.nLagMax; ++i) {
            std::memset(pGen->history + (kPrbsHistoryFrames - rec.nLagMax + i) * kFrameBytes, first[i], kFrameBytes);
        }
        return;
    }
    // The last frame's last data timeslots, every Li alike.
    uint8_t* pLast = pGen->history + (kPrbsHistoryFrames - 1) * kFrameBytes;
    const int32_t nData = ts.nLastTs - ts.nFirstTs + 1;
    for (int32_t i = 0; i < rec.nLagMax; ++i) {
        std::memset(pLast + (ts.nFirstTs + nData - rec.nLagMax + i) * kWordBytes, first[i], kWordBytes);
    }
}

void DemoPrbsFill(PrbsGenerator* pGen, uint8_t* pBuffer, int32_t cbLength) {
    if (pGen->pDef == nullptr) return;
    const int32_t nFrameCount = cbLength / kFrameBytes;
    const int32_t a = pGen->ts.nFirstTs;
    const int32_t nData = pGen->ts.nLastTs - a + 1;
    for (int32_t f = 0; f < nFrameCount; ++f) {
        uint8_t* pFrame = pBuffer + f * kFrameBytes;
        std::memset(pFrame, 0xFF, static_cast<size_t>(a * kWordBytes));
        std::memset(pFrame + (pGen->ts.nLastTs + 1) * kWordBytes, 0xFF,
                    static_cast<size_t>((kTimeslots - 1 - pGen->ts.nLastTs) * kWordBytes));
        uint8_t* pData = pFrame + a * kWordBytes;
        if (pGen->bFast == 0) {
            for (int32_t k = 0; k < nData; ++k) {
                for (int32_t nLi = 0; nLi < kLiCount; ++nLi) {
                    pData[k * kWordBytes + nLi] = DemoPrbsRegisterNextByte(*pGen->pDef, &pGen->regs[nLi]);
                }
            }
            continue;
        }
        if (pGen->pDef->bPerTimeslot != 0) {
            const uint8_t* pBackA = DemoFrameBack(pBuffer, pGen->history, f, pGen->nLagA) + a * kWordBytes;
            const uint8_t* pBackB = DemoFrameBack(pBuffer, pGen->history, f, pGen->nLagB) + a * kWordBytes;
            for (int32_t k = 0; k < nData; ++k) {
                DemoStore(pData + k * kWordBytes, DemoLoad(pBackA + k * kWordBytes) ^ DemoLoad(pBackB + k * kWordBytes) ^ pGen->nInvert);
            }
            continue;
        }
        const uint8_t* pPrevData = DemoFrameBack(pBuffer, pGen->history, f, 1) + a * kWordBytes;
        for (int32_t k = 0; k < nData; ++k) {
            uint64_t nWord = DemoLoad(DemoDataWordBack(pData, pPrevData, k, pGen->nLagA, nData)) ^ pGen->nInvert;
            if (pGen->nLagB != 0) nWord ^= DemoLoad(DemoDataWordBack(pData, pPrevData, k, pGen->nLagB, nData));
            DemoStore(pData + k * kWordBytes, nWord);
        }
    }
    DemoKeepHistory(pGen->history, pBuffer, nFrameCount);
}

void DemoPrbsCheckerStart(PrbsChecker* pChecker, int32_t nPattern, PrbsTimeslots ts) {
    std::memset(pChecker->streams, 0, sizeof(pChecker->streams));
    pChecker->nPattern = nPattern;
    pChecker->pDef = DemoPrbsPatternDef(nPattern);
    pChecker->ts = ts;
    pChecker->nFrames = 0;
    pChecker->nIdleFrames = 0;
    pChecker->bTakeUp = 0;
    std::memset(pChecker->history, 0xFF, sizeof(pChecker->history));
    std::memset(pChecker->trusted, 0, sizeof(pChecker->trusted));
    if (pChecker->pDef == nullptr) {
        pChecker->nStreams = 0;
        pChecker->nFirstStream = 0;
        pChecker->nEndStream = 0;
        pChecker->nUntrusted = 0;
        return;
    }
    const ByteRecurrence rec = DemoByteRecurrence(*pChecker->pDef);
    pChecker->bFast = rec.bFast;
    pChecker->nLagA = rec.nLagA;
    pChecker->nLagB = rec.nLagB;
    pChecker->nInvert = rec.nInvert;
    pChecker->nTrustBytes = static_cast<uint32_t>(rec.nLagMax);
    const bool bPerTs = pChecker->pDef->bPerTimeslot != 0;
    pChecker->nStreams = bPerTs ? kFrameBytes : kLiCount;
    pChecker->nFirstStream = bPerTs ? ts.nFirstTs * kLiCount : 0;
    pChecker->nEndStream = bPerTs ? (ts.nLastTs + 1) * kLiCount : kLiCount;
    pChecker->nBitsPerFrame = bPerTs ? 8 : (ts.nLastTs - ts.nFirstTs + 1) * 8;
    pChecker->nUntrusted = pChecker->nEndStream - pChecker->nFirstStream;
    // Words that hold no checked lane stay trusted, so that they never look untrusted.
    for (int32_t w = 0; w < kPrbsFrameWords; ++w) {
        const bool bChecked = bPerTs ? (w >= ts.nFirstTs && w <= ts.nLastTs) : w == 0;
        if (!bChecked) pChecker->trusted[w] = ~0ull;
    }
}

void DemoPrbsCheck(PrbsChecker* pChecker, const uint8_t* pBuffer, int32_t cbLength) {
    if (pChecker->pDef == nullptr) return;
    const int32_t nFrameCount = cbLength / kFrameBytes;
    if (pChecker->pDef->bPerTimeslot == 0) {
        // The runs of frames between idle ones are checked as buffers of their own: the history carries
        // the stream over the idle frames.
        int32_t nRunStart = 0;
        for (int32_t f = 0; f <= nFrameCount; ++f) {
            if (f < nFrameCount && !DemoIsIdleFrame(pBuffer + f * kFrameBytes)) continue;
            if (f > nRunStart) {
                if (pChecker->bTakeUp != 0) DemoTakeUpPhase(pChecker, pBuffer + nRunStart * kFrameBytes);
                pChecker->bTakeUp = 0;
                DemoPrbsCheckRun(pChecker, pBuffer + nRunStart * kFrameBytes, f - nRunStart);
            }
            if (f < nFrameCount) ++pChecker->nIdleFrames;
            nRunStart = f + 1;
        }
        return;
    }
    DemoPrbsCheckRun(pChecker, pBuffer, nFrameCount);
}

namespace {

void DemoPrbsCheckRun(PrbsChecker* pChecker, const uint8_t* pBuffer, int32_t nFrameCount) {
    const bool bPerTs = pChecker->pDef->bPerTimeslot != 0;
    for (int32_t f = 0; f < nFrameCount; ++f) {
        if (bPerTs) {
            DemoCheckFrame11(pChecker, pBuffer, f);
        } else {
            DemoCheckFrameLi(pChecker, pBuffer + f * kFrameBytes, DemoFrameBack(pBuffer, pChecker->history, f, 1));
        }
        if (++pChecker->nFrames % kPrbsFramesPerSecond == 0) DemoCloseSecond(pChecker);
    }
    DemoKeepHistory(pChecker->history, pBuffer, nFrameCount);
}

}  // namespace

void DemoPrbsSkipFrames(PrbsChecker* pChecker, uint64_t nFrames) {
    if (pChecker->pDef == nullptr || nFrames == 0) return;
    const PrbsPatternDef& def = *pChecker->pDef;
    const bool bPerTs = def.bPerTimeslot != 0;
    const int32_t a = pChecker->ts.nFirstTs;
    const int32_t nData = pChecker->ts.nLastTs - a + 1;
    uint8_t* pHistory = pChecker->history;
    // The history ends with the last frames before the gap: a stream in sync takes its reference from
    // them when its lane is trusted (the reference is the received bytes), else it has its own.
    PrbsRegister refs[kPrbsMaxStreams];
    for (int32_t s = pChecker->nFirstStream; s < pChecker->nEndStream; ++s) {
        const PrbsStream& stream = pChecker->streams[s];
        if (stream.bInSync == 0) continue;
        refs[s] = stream.ref;
        if (DemoLane(pChecker->trusted[s / kWordBytes], s % kWordBytes) == 0) continue;
        uint32_t nHist = 0;
        if (bPerTs) {
            for (int32_t n = kPrbsHistoryFrames - kHistoryBytes; n < kPrbsHistoryFrames; ++n) {
                nHist = (nHist << 8) | pHistory[n * kFrameBytes + s];
            }
        } else {
            const uint8_t* pLastData = pHistory + (kPrbsHistoryFrames - 1) * kFrameBytes + a * kWordBytes;
            for (int32_t k = nData - kHistoryBytes; k < nData; ++k) nHist = (nHist << 8) | pLastData[k * kWordBytes + s];
        }
        DemoPrbsRegisterFromReceived(def, nHist, &refs[s]);
    }
    // The last frames of the gap become the history, as the line sent them: the frames the check looks
    // back on (11 for pattern 11, one for a pattern per Li). Timeslots without data were sent as 0xFF; so
    // are a hunting stream's bytes, which it hunts on from.
    const int32_t nLookBack = bPerTs ? kPrbsHistoryFrames : 1;
    const int32_t nNew = nFrames < static_cast<uint64_t>(nLookBack) ? static_cast<int32_t>(nFrames) : nLookBack;
    const int32_t cbNew = nNew * kFrameBytes;
    constexpr int32_t kAllBytes = kPrbsHistoryFrames * kFrameBytes;
    std::memmove(pHistory, pHistory + cbNew, static_cast<size_t>(kAllBytes - cbNew));
    std::memset(pHistory + kAllBytes - cbNew, 0xFF, static_cast<size_t>(cbNew));
    const uint64_t nSkipBits = (nFrames - static_cast<uint64_t>(nNew)) * static_cast<uint64_t>(pChecker->nBitsPerFrame);
    for (int32_t s = pChecker->nFirstStream; s < pChecker->nEndStream; ++s) {
        PrbsStream& stream = pChecker->streams[s];
        if (stream.bInSync == 0) continue;
        PrbsRegister& ref = refs[s];
        DemoPrbsRegisterSkip(def, &ref, nSkipBits);
        for (int32_t f = kPrbsHistoryFrames - nNew; f < kPrbsHistoryFrames; ++f) {
            uint8_t* pFrame = pHistory + f * kFrameBytes;
            if (bPerTs) {
                pFrame[s] = DemoPrbsRegisterNextByte(def, &ref);
                continue;
            }
            for (int32_t k = 0; k < nData; ++k) pFrame[(a + k) * kWordBytes + s] = DemoPrbsRegisterNextByte(def, &ref);
        }
        // A trusted lane stays trusted: the history now holds its reference's bytes.
        stream.ref = ref;
    }
    pChecker->bTakeUp = 1;
}

void DemoPrbsSettle(PrbsChecker* pChecker) {
    for (int32_t s = pChecker->nFirstStream; s < pChecker->nEndStream; ++s) {
        PrbsStream& stream = pChecker->streams[s];
        if (DemoLane(pChecker->trusted[s / kWordBytes], s % kWordBytes) != 0) {
            DemoSettleStream(pChecker, &stream);
        } else {
            stream.nFastFrom = pChecker->nFrames;
        }
    }
}

void DemoPrbsCheckerClear(PrbsChecker* pChecker) {
    pChecker->nFrames = 0;
    pChecker->nIdleFrames = 0;
    for (int32_t s = 0; s < pChecker->nStreams; ++s) {
        PrbsStream& stream = pChecker->streams[s];
        stream.nBits = stream.nBitErrors = stream.nSyncLosses = 0;
        stream.nFastFrom = stream.nSecond = stream.nSecondErrors = 0;
        stream.bSecondSevere = 0;
        stream.g821 = G821Counter{};
    }
}

G821Figures DemoPrbsStreamSeconds(const PrbsChecker& checker, int32_t nStream) {
    const PrbsStream& stream = checker.streams[nStream];
    G821Counter counter = stream.g821;
    if (stream.bHadSync != 0 && checker.nFrames % kPrbsFramesPerSecond != 0) {
        const bool bThis = stream.nSecond == checker.nFrames / kPrbsFramesPerSecond + 1;
        DemoG821AddSecond(&counter, bThis && (stream.nSecondErrors != 0 || stream.bSecondSevere != 0),
                          bThis && stream.bSecondSevere != 0);
    }
    return DemoG821Figures(counter);
}

namespace {

uint64_t DemoSplitMix(uint64_t* pState) {
    uint64_t z = (*pState += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// The bits passed before the next flipped one when each is flipped with chance p: geometric.
uint64_t DemoNextGap(PrbsInserter* pInserter) {
    const double dChance = std::pow(10.0, -static_cast<double>(pInserter->nRateExp));
    const double dUniform = (static_cast<double>(DemoSplitMix(&pInserter->nRng) >> 11) + 1.0) * 0x1.0p-53;
    return static_cast<uint64_t>(std::floor(std::log(dUniform) / std::log1p(-dChance)));
}

}  // namespace

void DemoPrbsInserterStart(PrbsInserter* pInserter, int32_t nRateExp, uint64_t nSeed) {
    pInserter->nRateExp = nRateExp;
    pInserter->nRng = nSeed;
    pInserter->nGap = nRateExp != 0 ? DemoNextGap(pInserter) : 0;
}

void DemoPrbsInsertErrors(PrbsInserter* pInserter, const PrbsPatternDef& def, PrbsTimeslots ts, uint8_t* pBuffer,
                          int32_t cbLength, uint64_t* pInserted) {
    if (pInserter->nRateExp == 0) return;
    // The data bytes of a frame are one run: its data timeslots, all Li.
    const int32_t nFirst = ts.nFirstTs * kLiCount;
    const auto nDataBits = static_cast<uint64_t>((ts.nLastTs + 1) * kLiCount - nFirst) * 8;
    for (int32_t nOffset = 0; nOffset + kFrameBytes <= cbLength; nOffset += kFrameBytes) {
        uint64_t nAt = 0;
        while (pInserter->nGap < nDataBits - nAt) {
            nAt += pInserter->nGap;
            const int32_t nPos = nFirst + static_cast<int32_t>(nAt / 8);
            pBuffer[nOffset + nPos] = static_cast<uint8_t>(pBuffer[nOffset + nPos] ^ (0x80u >> (nAt % 8)));
            ++pInserted[DemoPrbsStreamAt(def, ts, nPos)];
            ++nAt;
            pInserter->nGap = DemoNextGap(pInserter);
        }
        pInserter->nGap -= nDataBits - nAt;
    }
}

const char* DemoPatternName(int32_t nPattern) { return DemoPrbsPatternName(nPattern); }

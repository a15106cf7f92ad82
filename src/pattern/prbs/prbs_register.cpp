// One pattern's shift register, a bit at a time: the reference of a checked stream and the start of the
// generator, for every pattern of the PRBS test.
// SPDX-License-Identifier: MIT
#include "pattern/prbs/prbs_register.h"

namespace {

constexpr int32_t kSuppressFirstStage = 6;    // QRSS: stages 6 to 19 all zero force a one
constexpr int32_t kSuppressLastStage = 19;

uint32_t DemoStageMask(int32_t nStages) { return nStages >= 32 ? ~0u : (1u << nStages) - 1; }

inline uint32_t DemoStage(uint32_t nStages, int32_t nStage) { return (nStages >> (nStage - 1)) & 1u; }

// The register's step alone (no output): shift in the feedback.
uint32_t DemoStep(const PrbsPatternDef& def, uint32_t n) {
    const uint32_t nFeedback = DemoStage(n, def.nStages) ^ (def.nTap != 0 ? DemoStage(n, def.nTap) : 0u);
    return ((n << 1) | nFeedback) & DemoStageMask(def.nStages);
}

// A linear map of the register over GF(2): column i is the image of stage i + 1 alone.
struct StepMatrix {
    uint32_t columns[32];
};

uint32_t DemoApply(const StepMatrix& m, int32_t nStages, uint32_t n) {
    uint32_t nOut = 0;
    for (int32_t i = 0; i < nStages; ++i) {
        if (((n >> i) & 1u) != 0) nOut ^= m.columns[i];
    }
    return nOut;
}

// a after b.
StepMatrix DemoCompose(const StepMatrix& a, const StepMatrix& b, int32_t nStages) {
    StepMatrix m{};
    for (int32_t i = 0; i < nStages; ++i) m.columns[i] = DemoApply(a, nStages, b.columns[i]);
    return m;
}

}  // namespace

PrbsRegister DemoPrbsRegisterStart(const PrbsPatternDef& def) {
    return {def.nTap == 0 ? def.nWord : DemoStageMask(def.nStages)};
}

int32_t DemoPrbsRegisterNextBit(const PrbsPatternDef& def, PrbsRegister* pReg) {
    const uint32_t n = pReg->nStages;
    uint32_t nOut = DemoStage(n, def.nStages);
    if (def.bSuppress14 != 0) {
        const uint32_t nMiddle = (n >> (kSuppressFirstStage - 1)) & DemoStageMask(kSuppressLastStage - kSuppressFirstStage + 1);
        if (nMiddle == 0) nOut = 1;
    }
    const uint32_t nFeedback = DemoStage(n, def.nStages) ^ (def.nTap != 0 ? DemoStage(n, def.nTap) : 0u);
    pReg->nStages = ((n << 1) | nFeedback) & DemoStageMask(def.nStages);
    return static_cast<int32_t>(nOut ^ (def.bInverted != 0 ? 1u : 0u));
}

uint8_t DemoPrbsRegisterNextByte(const PrbsPatternDef& def, PrbsRegister* pReg) {
    uint32_t nByte = 0;
    for (int32_t i = 0; i < 8; ++i) nByte = (nByte << 1) | static_cast<uint32_t>(DemoPrbsRegisterNextBit(def, pReg));
    return static_cast<uint8_t>(nByte);
}

bool DemoPrbsRegisterFromReceived(const PrbsPatternDef& def, uint32_t nReceived, PrbsRegister* pReg) {
    const uint32_t nMask = DemoStageMask(def.nStages);
    if (def.nTap == 0) {
        // A repeating word: the next bits are the last word's bits again, if they are a turn of the word.
        const uint32_t nLast = nReceived & nMask;
        for (int32_t nTurn = 0; nTurn < def.nStages; ++nTurn) {
            const uint32_t nTurned =
                nTurn == 0 ? def.nWord : ((def.nWord << nTurn) | (def.nWord >> (def.nStages - nTurn))) & nMask;
            if (nTurned != nLast) continue;
            pReg->nStages = nLast;
            return true;
        }
        return false;
    }
    // The register's output before inversion; each bit is the sum of the bits nTap and nStages before it.
    // Run it on for as many bits as it has stages: those are the stages' contents, the last stage first.
    uint64_t nRaw = (def.bInverted != 0 ? ~nReceived : nReceived) & nMask;
    if (nRaw == 0) return false;
    for (int32_t i = 0; i < def.nStages; ++i) {
        const uint64_t nNext = ((nRaw >> (def.nTap - 1)) ^ (nRaw >> (def.nStages - 1))) & 1u;
        nRaw = (nRaw << 1) | nNext;
    }
    pReg->nStages = static_cast<uint32_t>(nRaw) & nMask;
    return true;
}

void DemoPrbsRegisterSkip(const PrbsPatternDef& def, PrbsRegister* pReg, uint64_t nBits) {
    const int32_t nStages = def.nStages;
    StepMatrix power{};   // the step raised to the bits of nBits looked at so far
    for (int32_t i = 0; i < nStages; ++i) power.columns[i] = DemoStep(def, 1u << i);
    uint32_t n = pReg->nStages;
    for (; nBits != 0; nBits >>= 1) {
        if ((nBits & 1u) != 0) n = DemoApply(power, nStages, n);
        if (nBits > 1) power = DemoCompose(power, power, nStages);
    }
    pReg->nStages = n;
}

// Gamma test: per-timeslot check of the gamma pattern after its round trip.
#include "burst/gamma.h"
#include <cstring>
#include <limits>
#include "burst/sender.h"
#include "core/output.h"

namespace {

constexpr int32_t kFrameWords = kFrameBytes / kWordBytes;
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

void DemoGammaSecondAdd(const GammaSeconds& seconds, int32_t nLi, G821Counter* pCounter) {
    DemoG821AddSecond(pCounter, seconds.errors[nLi] != 0 || seconds.bLost != 0,
                      seconds.errors[nLi] >= kSevereErrors || seconds.bLost != 0);
}

// One more frame checked: at a second's end each Li's second goes to its count.
void DemoGammaFrameDone(GammaSeconds* pSeconds) {
    if (++pSeconds->nFrames < kFramesPerSecond) return;
    for (int32_t nLi = 0; nLi < kLiCount; ++nLi) DemoGammaSecondAdd(*pSeconds, nLi, &pSeconds->counters[nLi]);
    pSeconds->nFrames = 0;
    pSeconds->bLost = 0;
    for (int64_t& nErrors : pSeconds->errors) nErrors = 0;
}

void DemoGammaSecondsClear(BurstReceiverState* pRecord) DEMO_REQUIRES(pRecord->lock) {
    const uint64_t nLostSeen = pRecord->nFramesLost.load();
    pRecord->gammaSeconds = GammaSeconds{};
    pRecord->gammaSeconds.nLostSeen = nLostSeen;
}

}  // namespace

void DemoGammaCheck(BurstReceiverState* pRecord, const uint8_t* pBuffer, int32_t cbLength) {
    // After a frame, every position expects the byte it received plus one, whether or not it matched;
    // only the mismatches need a look at single bytes.
    uint64_t expected[kFrameWords];
    std::memcpy(expected, pRecord->gammaExpected, sizeof(expected));
    GammaSeconds& seconds = pRecord->gammaSeconds;
    // Frames lost before this buffer belong to the second under way.
    const uint64_t nLost = pRecord->nFramesLost.load();
    if (nLost != seconds.nLostSeen) seconds.bLost = 1;
    seconds.nLostSeen = nLost;
    for (int32_t nOffset = 0; nOffset + kFrameBytes <= cbLength; nOffset += kFrameBytes) {
        const uint8_t* pFrame = pBuffer + nOffset;
        if (std::memcmp(pFrame, expected, sizeof(expected)) == 0) {
            for (uint64_t& nWord : expected) nWord = DemoAddOnePerByte(nWord);
            DemoGammaFrameDone(&seconds);
            continue;
        }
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
    pRecord->nGammaFramesChecked.fetch_add(static_cast<uint64_t>(cbLength / kFrameBytes));
}

void DemoGammaToggle(void) {
    DemoSenderStartGamma();
    BurstReceiverState& record = g_BurstReceiver[0];
    DemoRecordGuard guard(record.lock);
    if (record.bRunning.load() == 0) {
        DemoPrint("Burst Receiver Hwy[%d] The Burst Receiver is not yet running. Start with 'r' or 'R'.\n", 0);
    } else if (record.bGammaMode.load() == 0) {
        std::memset(record.gammaExpected, 0, sizeof(record.gammaExpected));
        std::memset(record.gammaErrors, 0, sizeof(record.gammaErrors));
        DemoGammaSecondsClear(&record);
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
    DemoGammaSecondsClear(&record);
    record.nBuffersReceived = 0;
}

G821Figures DemoGammaLiSeconds(const BurstReceiverState& record, int32_t nLi) {
    G821Counter counter = record.gammaSeconds.counters[nLi];
    if (record.gammaSeconds.nFrames != 0) DemoGammaSecondAdd(record.gammaSeconds, nLi, &counter);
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

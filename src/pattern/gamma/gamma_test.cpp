// The gamma test's table: its hooks in the data path, in the unattended run and in the results.
// SPDX-License-Identifier: MIT
#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include "burst/receiver.h"
#include "burst/sender.h"
#include "core/lock.h"
#include "core/markup.h"
#include "core/output.h"
#include "devices/devices.h"
#include "pattern/run_figures.h"
#include "pattern/gamma/gamma.h"
#include "pattern/gamma/gamma_commands.h"
#include "pattern/pattern_tests.h"
#include "pattern/prbs/prbs_figures.h"
#include "platform/osa.h"

namespace {

constexpr int32_t kNamedCellsMax = 8;      // a reason names the cells up to this many
constexpr double kFramesPerSecond = 8000.0;
constexpr auto kExitLockWait = std::chrono::seconds(2);

// Takes the receiver record's lock; on the exit path (bWait false) only for so long.
bool DemoLockRecord(BurstReceiverState& record, bool bWait) DEMO_TRY_ACQUIRE(true, record.lock) {
    if (bWait) {
        record.lock.Lock();
        return true;
    }
    return record.lock.TryLockUntil(std::chrono::system_clock::now() + kExitLockWait);
}

// Pattern frames the checker had checked before this run switched the test on.
std::atomic<uint64_t> s_nCheckedBeforeStart{0};

// The sender sends the gamma pattern whenever the receiver's gamma mode is on.
bool DemoGammaFill(BurstSenderState* pSender, uint8_t* pBuffer, int32_t) DEMO_REQUIRES(pSender->lock) {
    if (g_BurstReceiver[0].bGammaMode.load() == 0) return false;
    DemoFillGammaPattern(pBuffer, pSender->gammaPattern);
    return true;
}

void DemoGammaStepCheck(int32_t, BurstReceiverState* pRecord, const uint8_t* pBuffer, int32_t cbLength, uint64_t)
    DEMO_REQUIRES(pRecord->lock) {
    if (pRecord->bGammaMode.load() != 0) DemoGammaCheck(pRecord, pBuffer, cbLength);
}

// The receiver takes its first buffer before the gamma sender starts, so that the buffer with the
// sender's first frame is compared with one before it: only then does the phase of that frame tell a
// highway shifted as a whole. Bounded: a board that sends nothing starts the test all the same.
constexpr int32_t kFirstBufferWaitMs = 2000;
constexpr int32_t kFirstBufferPollMs = 5;

int32_t DemoGammaTestDataSeen(void);

void DemoGammaTestStart(void) {
    s_nCheckedBeforeStart.store(g_GammaTest.nFramesChecked.load());
    DemoBurstDeviceEnable();
    DemoReceiverStart();
    for (int32_t nWaited = 0; nWaited < kFirstBufferWaitMs && DemoGammaTestDataSeen() == 0 && g_bQuit.load() == 0;
         nWaited += kFirstBufferPollMs) {
        OsaThreadSleep(kFirstBufferPollMs);
    }
    if (g_BurstReceiver[0].bGammaMode.load() == 0) DemoGammaSwitch();
}

int32_t DemoGammaTestIsOn(void) { return g_BurstReceiver[0].bGammaMode.load() != 0 ? 1 : 0; }

// Also asked on the exit path: a lock held by a thread that waits for an answer counts as no data.
int32_t DemoGammaTestDataSeen(void) {
    BurstReceiverState& record = g_BurstReceiver[0];
    if (!DemoLockRecord(record, false)) return 0;
    const int32_t bSeen = record.nBuffersReceived > 0 ? 1 : 0;
    record.lock.Unlock();
    return bSeen;
}

// The pattern itself came back since the test started, not only buffers: the first pattern frame after
// the switch mismatches the expectation it starts from (errors at nearly every position), so the run
// clears the results only after it. A board that sent idle fill first, because a busy host was late
// with the pattern, would otherwise carry those start-up errors into the run.
int32_t DemoGammaTestStartedUp(void) {
    if (g_GammaTest.nFramesChecked.load() == s_nCheckedBeforeStart.load()) return 0;
    return DemoGammaTestDataSeen();
}

// The checker's own count; the measured period's growth of it is taken by the baseline.
uint64_t DemoGammaTestFramesChecked(void) { return g_GammaTest.nFramesChecked.load(); }

void DemoGammaTestSecond(G821Figures* pPerLi) {
    for (int32_t nLi = 0; nLi < kLiCount; ++nLi) pPerLi[nLi] = DemoGammaLiSeconds(nLi);
}

void DemoGammaTestCollect(DemoRunFigures* pFigures, bool bWaitLocks) {
    BurstReceiverState& record = g_BurstReceiver[0];
    if (DemoLockRecord(record, bWaitLocks)) {
        std::memcpy(pFigures->errorsPerPosition, record.gammaErrors, sizeof(record.gammaErrors));
        DemoGammaTestSecond(pFigures->gammaSeconds);
        record.lock.Unlock();
    }
    DemoGammaAisFrames(pFigures->aisFramesPerLi);
    int16_t from[kFrameBytes];
    DemoGammaWiring(from, &pFigures->nGammaShift);
    for (int32_t p = 0; p < kFrameBytes; ++p) {
        pFigures->gammaFromDelta[p] = from[p] == kWiringOwn ? 0 : static_cast<uint8_t>(from[p] - p);
    }
    std::memcpy(pFigures->liSeconds, pFigures->gammaSeconds, sizeof(pFigures->liSeconds));
    pFigures->nIdleFrames = g_GammaTest.nIdleFrames.load();
    pFigures->nErrorsTotal = 0;
    for (int64_t& nLi : pFigures->errorsPerLi) nLi = 0;
    for (int32_t p = 0; p < kFrameBytes; ++p) {
        pFigures->errorsPerLi[p % kLiCount] += pFigures->errorsPerPosition[p];
        pFigures->nErrorsTotal += pFigures->errorsPerPosition[p];
    }
    pFigures->nPatternErrors = static_cast<uint64_t>(pFigures->nErrorsTotal);
}

std::string DemoLiTs(int32_t nPosition) {
    return "Li " + std::to_string(nPosition % kLiCount) + " TS " + std::to_string(nPosition / kLiCount);
}

// Li a and Li b trade every timeslot.
bool DemoLisSwapped(const uint8_t* pDelta, int32_t nLiA, int32_t nLiB) {
    for (int32_t nTs = 0; nTs < kTimeslots; ++nTs) {
        const int32_t a = nLiA + kLiCount * nTs;
        const int32_t b = nLiB + kLiCount * nTs;
        if (static_cast<uint8_t>(a + pDelta[a]) != b || static_cast<uint8_t>(b + pDelta[b]) != a) return false;
    }
    return true;
}

// The wiring in words: every position shifted, whole Lis swapped, pairs of positions swapped, then each
// position that receives another's; past kNamedCellsMax, one count.
void DemoGammaWiringFindings(const DemoRunFigures& f, std::vector<DemoFinding>* pFindings) {
    if (f.nGammaShift != 0) {
        DemoFindingAdd(pFindings, DemoFindingKind::kWiring, -1, -1, static_cast<uint64_t>(f.nGammaShift),
                       "every position shifted by " + std::to_string(f.nGammaShift));
    }
    bool bTold[kFrameBytes] = {};
    std::vector<std::string> words;
    std::vector<int32_t> lis;
    for (int32_t nLiA = 0; nLiA < kLiCount; ++nLiA) {
        for (int32_t nLiB = nLiA + 1; nLiB < kLiCount; ++nLiB) {
            if (!DemoLisSwapped(f.gammaFromDelta, nLiA, nLiB)) continue;
            words.push_back("Li " + std::to_string(nLiA) + " and Li " + std::to_string(nLiB) + " swapped");
            lis.push_back(nLiA);
            for (int32_t nTs = 0; nTs < kTimeslots; ++nTs) bTold[nLiA + kLiCount * nTs] = bTold[nLiB + kLiCount * nTs] = true;
        }
    }
    for (int32_t p = 0; p < kFrameBytes; ++p) {
        if (f.gammaFromDelta[p] == 0 || bTold[p]) continue;
        const int32_t nFrom = static_cast<uint8_t>(p + f.gammaFromDelta[p]);
        bTold[p] = true;
        if (static_cast<uint8_t>(nFrom + f.gammaFromDelta[nFrom]) == p && !bTold[nFrom]) {
            bTold[nFrom] = true;
            words.push_back(DemoLiTs(p) + " and " + DemoLiTs(nFrom) + " swapped");
        } else {
            words.push_back(DemoLiTs(p) + " receives " + DemoLiTs(nFrom));
        }
        lis.push_back(p % kLiCount);
    }
    if (words.size() > static_cast<size_t>(kNamedCellsMax)) {
        int32_t nPositions = 0;
        for (uint8_t nDelta : f.gammaFromDelta) nPositions += nDelta != 0 ? 1 : 0;
        DemoFindingAdd(pFindings, DemoFindingKind::kWiring, -1, -1, static_cast<uint64_t>(nPositions),
                       std::to_string(nPositions) + " positions receive another position's bytes");
        return;
    }
    for (size_t i = 0; i < words.size(); ++i) DemoFindingAdd(pFindings, DemoFindingKind::kWiring, lis[i], -1, 1, words[i]);
}

void DemoGammaTestFindings(const DemoRunFigures& figures, std::vector<DemoFinding>* pFindings) {
    DemoGammaWiringFindings(figures, pFindings);
    for (int32_t nLi = 0; nLi < kLiCount; ++nLi) {
        if (figures.aisFramesPerLi[nLi] == 0) continue;
        char szFor[32];
        std::snprintf(szFor, sizeof(szFor), "%.3g s", static_cast<double>(figures.aisFramesPerLi[nLi]) / kFramesPerSecond);
        DemoFindingAdd(pFindings, DemoFindingKind::kAllOnes, nLi, -1, figures.aisFramesPerLi[nLi], szFor);
    }
    if (figures.nErrorsTotal == 0) return;
    int32_t nCells = 0;
    for (int32_t nErrors : figures.errorsPerPosition) nCells += nErrors != 0 ? 1 : 0;
    if (nCells > kNamedCellsMax) {
        DemoFindingAdd(pFindings, DemoFindingKind::kGammaCells, -1, -1, static_cast<uint64_t>(figures.nErrorsTotal),
                       std::to_string(nCells) + " of " + std::to_string(kFrameBytes));
        return;
    }
    for (int32_t p = 0; p < kFrameBytes; ++p) {
        if (figures.errorsPerPosition[p] == 0) continue;
        DemoFindingAdd(pFindings, DemoFindingKind::kGammaCell, p % kLiCount, p / kLiCount,
                       static_cast<uint64_t>(figures.errorsPerPosition[p]));
    }
}

std::string DemoGammaTestLabel(const DemoRunFigures& figures) { return figures.pszTest; }

void DemoGammaTestSummary(const DemoRunFigures& figures) {
    DemoPrint("  Gamma errors          : %lld\n", static_cast<long long>(figures.nErrorsTotal));
    char szLine[160];
    int nLen = std::snprintf(szLine, sizeof(szLine), "  Gamma errors per Li   :");
    for (int64_t nLi : figures.errorsPerLi) {
        nLen += std::snprintf(szLine + nLen, sizeof(szLine) - static_cast<size_t>(nLen), " %lld",
                              static_cast<long long>(nLi));
    }
    DemoPrint("%s\n", szLine);
    for (int32_t nLi = 0; nLi < kLiCount; ++nLi) {
        const G821Figures& seconds = figures.gammaSeconds[nLi];
        DemoPrint("  Gamma Li[%d] seconds   : %s ES %" PRIu64 " SES %" PRIu64 "\n", nLi,
                  DemoG821Text(seconds.nSeconds, seconds.nAvailable, seconds.nUnavailable, seconds.nEs, seconds.nSes,
                               seconds.nEfs)
                      .c_str(),
                  seconds.nEs, seconds.nSes);
    }
}

void DemoJsonArray(std::string* pJson, const int64_t* pValues, int32_t nCount) {
    *pJson += "[";
    for (int32_t i = 0; i < nCount; ++i) {
        if (i > 0) *pJson += ", ";
        *pJson += std::to_string(pValues[i]);
    }
    *pJson += "]";
}

void DemoGammaTestJson(const DemoRunFigures& figures, std::string* pJson) {
    int64_t positions[kFrameBytes];
    for (int32_t p = 0; p < kFrameBytes; ++p) positions[p] = figures.errorsPerPosition[p];
    *pJson += "  \"gamma\": {\"errors_total\": " + std::to_string(figures.nErrorsTotal) + ", \"errors_per_li\": ";
    DemoJsonArray(pJson, figures.errorsPerLi, kLiCount);
    *pJson += ", \"errors_per_position\": ";
    DemoJsonArray(pJson, positions, kFrameBytes);
    *pJson += ", \"seconds_per_li\": [";
    for (int32_t nLi = 0; nLi < kLiCount; ++nLi) {
        const G821Figures& s = figures.gammaSeconds[nLi];
        char szItem[320];
        std::snprintf(szItem, sizeof(szItem),
                      "%s{\"seconds\": %" PRIu64 ", \"available\": %" PRIu64 ", \"unavailable\": %" PRIu64 ", \"es\": %" PRIu64
                      ", \"ses\": %" PRIu64 ", \"efs\": %" PRIu64 ", \"es_percent\": %.17g, \"ses_percent\": %.17g}",
                      nLi == 0 ? "" : ", ", s.nSeconds, s.nAvailable, s.nUnavailable, s.nEs, s.nSes, s.nEfs,
                      DemoG821Percent(s.nEs, s.nAvailable), DemoG821Percent(s.nSes, s.nAvailable));
        *pJson += szItem;
    }
    *pJson += "]},\n";
}

bool DemoGammaTestLiFault(const DemoRunFigures& figures, int32_t nLi) { return figures.errorsPerLi[nLi] > 0; }

}  // namespace

const DemoPatternTest kGammaPatternTest = {
    "gamma",
    DemoGammaFill,
    DemoGammaStepCheck,
    DemoGammaTestReset,
    nullptr,
    DemoGammaTestStart,
    DemoGammaClear,
    DemoGammaTestIsOn,
    DemoGammaTestDataSeen,
    DemoGammaTestStartedUp,
    DemoGammaTestFramesChecked,
    DemoGammaTestSecond,
    DemoGammaTestCollect,
    DemoGammaTestFindings,
    DemoGammaTestLabel,
    DemoGammaTestSummary,
    DemoGammaTestJson,
    nullptr,
    DemoGammaTestLiFault,
};

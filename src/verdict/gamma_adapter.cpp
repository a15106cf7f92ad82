// The gamma test as the pattern test of the unattended run: start, clear, and its figures and reasons.
// SPDX-License-Identifier: MIT
#include <atomic>
#include <cstdio>
#include <cstring>
#include "burst/gamma.h"
#include "burst/receiver.h"
#include "core/lock.h"
#include "devices/devices.h"
#include "verdict/gamma_commands.h"
#include "verdict/pattern_test.h"

namespace {

constexpr int32_t kNamedCellsMax = 8;      // a reason names the cells up to this many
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

void DemoGammaTestStart(void) {
    s_nCheckedBeforeStart.store(g_BurstReceiver[0].nGammaFramesChecked.load());
    DemoBurstDeviceEnable();
    DemoReceiverStart();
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
    if (g_BurstReceiver[0].nGammaFramesChecked.load() == s_nCheckedBeforeStart.load()) return 0;
    return DemoGammaTestDataSeen();
}

void DemoGammaTestCollect(DemoRunFigures* pFigures, bool bWaitLocks) {
    BurstReceiverState& record = g_BurstReceiver[0];
    if (DemoLockRecord(record, bWaitLocks)) {
        std::memcpy(pFigures->errorsPerPosition, record.gammaErrors, sizeof(record.gammaErrors));
        for (int32_t nLi = 0; nLi < kLiCount; ++nLi) pFigures->gammaSeconds[nLi] = DemoGammaLiSeconds(record, nLi);
        record.lock.Unlock();
    }
    pFigures->nIdleFrames = record.nGammaIdleFrames.load();
    pFigures->nErrorsTotal = 0;
    for (int64_t& nLi : pFigures->errorsPerLi) nLi = 0;
    for (int32_t p = 0; p < kFrameBytes; ++p) {
        pFigures->errorsPerLi[p % kLiCount] += pFigures->errorsPerPosition[p];
        pFigures->nErrorsTotal += pFigures->errorsPerPosition[p];
    }
}

void DemoGammaTestReasons(const DemoRunFigures& figures, std::vector<std::string>* pReasons) {
    if (figures.nErrorsTotal == 0) return;
    int32_t nCells = 0;
    for (int32_t nErrors : figures.errorsPerPosition) nCells += nErrors != 0 ? 1 : 0;
    char szText[96];
    if (nCells > kNamedCellsMax) {
        std::snprintf(szText, sizeof(szText), "%lld gamma errors in %d of %d cells",
                      static_cast<long long>(figures.nErrorsTotal), nCells, kFrameBytes);
        pReasons->emplace_back(szText);
        return;
    }
    for (int32_t p = 0; p < kFrameBytes; ++p) {
        if (figures.errorsPerPosition[p] == 0) continue;
        std::snprintf(szText, sizeof(szText), "%d gamma errors at Li %d timeslot %d", figures.errorsPerPosition[p],
                      p % kLiCount, p / kLiCount);
        pReasons->emplace_back(szText);
    }
}

// The checker's own count; the measured period's growth of it is taken by the baseline.
uint64_t DemoGammaTestFramesChecked(void) { return g_BurstReceiver[0].nGammaFramesChecked.load(); }

}  // namespace

const DemoPatternTest kGammaPatternTest = {
    "gamma",           DemoGammaTestStart,   DemoGammaClear,       DemoGammaTestIsOn, DemoGammaTestDataSeen, DemoGammaTestStartedUp,
    DemoGammaTestCollect, DemoGammaTestReasons, DemoGammaTestFramesChecked,
};

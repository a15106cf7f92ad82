// The PRBS test as the pattern test of the unattended run (/P15, /P11 with /X): start, clear, figures.
// SPDX-License-Identifier: MIT
#include "burst/prbs_highway.h"
#include "burst/receiver.h"
#include "core/lock.h"
#include "core/options.h"
#include "devices/devices.h"
#include "verdict/baseline.h"
#include "verdict/pattern_test.h"
#include "verdict/prbs_commands.h"

namespace {

// The sender starts before the device, so that no transmit event goes unanswered.
void DemoPrbsRunStart(void) {
    DemoReceiverStart();
    if (g_PrbsTest.nChecking.load() == 0) DemoPrbsStartTest(g_Options.nPrbsPattern);
    DemoBurstDeviceEnable();
}

void DemoPrbsRunClear(void) {
    DemoPrbsClear();
    DemoVerdictMarkStart();
}

int32_t DemoPrbsRunIsOn(void) { return g_PrbsTest.nChecking.load() != 0 ? 1 : 0; }

// The checker's lock is held only while a buffer is checked, never across a question: no wait limit.
int32_t DemoPrbsRunDataSeen(void) {
    DemoGuard guard(g_PrbsTest.lock);
    return g_PrbsTest.checker.nFrames > 0 ? 1 : 0;
}

void DemoPrbsRunCollect(DemoRunFigures* pFigures, bool bWaitLocks) {
    // The gamma counters too, for the results file's gamma member.
    kGammaPatternTest.pfnCollect(pFigures, bWaitLocks);
    pFigures->bPrbsRun = 1;
    pFigures->prbs = DemoPrbsFigures();
    pFigures->nFramesChecked = pFigures->prbs.nFrames;
    // The idle fill the PRBS checker passed over (the gamma checker is off).
    DemoGuard guard(g_PrbsTest.lock);
    pFigures->nIdleFrames += g_PrbsTest.checker.nIdleFrames;
}

void DemoPrbsRunReasons(const DemoRunFigures& figures, std::vector<std::string>* pReasons) {
    DemoPrbsReasons(figures.prbs, pReasons);
}

uint64_t DemoPrbsRunFramesChecked(void) {
    DemoGuard guard(g_PrbsTest.lock);
    return g_PrbsTest.checker.nFrames;
}

}  // namespace

const DemoPatternTest kPrbsPatternTest = {
    "PRBS",           DemoPrbsRunStart, DemoPrbsRunClear,   DemoPrbsRunIsOn, DemoPrbsRunDataSeen, DemoPrbsRunDataSeen,
    DemoPrbsRunCollect, DemoPrbsRunReasons, DemoPrbsRunFramesChecked,
};

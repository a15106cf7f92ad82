// The pattern tests: their registration for the data path and the one the unattended run drives.
// SPDX-License-Identifier: MIT
#include "pattern/pattern_tests.h"
#include <atomic>
#include "core/switches.h"
#include "pattern/prbs/prbs_patterns.h"

namespace {

std::atomic<void (*)(void)> s_pfnCleared{nullptr};
const DemoPatternSwitch kPatternSwitch = {DemoPrbsPatternFromAnswer, DemoPrbsUsageLines};

}  // namespace

const DemoPatternTest* g_pPatternTest = &kGammaPatternTest;

void DemoPatternTestsInstall(void) {
    DemoPatternTestRegister(&kPrbsPatternTest);
    DemoPatternTestRegister(&kGammaPatternTest);
    DemoSetPatternSwitch(&kPatternSwitch);
}

void DemoPatternSetClearWatch(void (*pfnCleared)(void)) { s_pfnCleared.store(pfnCleared); }

void DemoPatternCleared(void) {
    void (*pfnCleared)(void) = s_pfnCleared.load();
    if (pfnCleared != nullptr) pfnCleared();
}

// The test program runs with the pattern tests registered, as the program registers them at start-up:
// the data path then reaches them, /P takes their patterns, and a clear marks the measured period.
// SPDX-License-Identifier: MIT
#include "measure/baseline.h"
#include "pattern/pattern_tests.h"

namespace {

const bool s_bInstalled = [] {
    DemoPatternTestsInstall();
    DemoPatternSetClearWatch(DemoVerdictMarkStart);
    return true;
}();

}  // namespace

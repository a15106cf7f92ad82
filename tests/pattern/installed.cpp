// The test program runs with the pattern tests and the results writers registered, as the program
// registers them at start-up: the data path then reaches the tests, /P takes their patterns, a clear marks
// the measured period, and /R tells the results files apart by their writers.
// SPDX-License-Identifier: MIT
#include "measure/baseline.h"
#include "pattern/pattern_tests.h"
#include "results/results_writers.h"

namespace {

const bool s_bInstalled = [] {
    DemoPatternTestsInstall();
    DemoResultsWritersInstall();
    DemoPatternSetClearWatch(DemoVerdictMarkStart);
    return true;
}();

}  // namespace

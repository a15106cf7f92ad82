// The table of a pattern test: the tests registered for the data path.
// SPDX-License-Identifier: MIT
#include "burst/pattern_test.h"

namespace {

const DemoPatternTest* s_tests[kPatternTestsMax] = {};
int32_t s_nTests = 0;

}  // namespace

void DemoPatternTestRegister(const DemoPatternTest* pTest) {
    for (int32_t i = 0; i < s_nTests; ++i) {
        if (s_tests[i] == pTest) return;
    }
    if (s_nTests < kPatternTestsMax) s_tests[s_nTests++] = pTest;
}

const DemoPatternTest* const* DemoPatternTests(int32_t* pnCount) {
    *pnCount = s_nTests;
    return s_tests;
}

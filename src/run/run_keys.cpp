// Keys an unattended run refuses: those that would stop, restart or clear what its verdict measures.
// SPDX-License-Identifier: MIT
#include "run/run_keys.h"
#include <atomic>
#include <cstdint>
#include "core/output.h"

namespace {

std::atomic<int32_t> s_bMeasuring{0};   // written by the thread that runs the run; read by the key reader

struct RefusedKey {
    char key;
    const char* pszWhy;
};

// Keys that only report, record, tune the console or disturb the lines (which the verdict then sees)
// are not listed: they work during the run as always.
constexpr RefusedKey kRefusedKeys[] = {
    {'a', "it stops the receiver and the sender"},
    {'d', "it stops the Burst device"},
    {'e', "the run keeps the Burst device enabled itself"},
    {'N', "it stops and restarts the Burst device"},
    {'g', "it switches the gamma test and clears its counters"},
    {'G', "it clears the gamma counters"},
    {'x', "it starts or stops the PRBS test"},
    {'c', "it clears the PRBS counters"},
    {'}', "it sends a buffer of zeros into the checked stream"},
    {'T', "it resets the DMA statistics the verdict reads"},
};

}  // namespace

void DemoRunKeysMeasuring(bool bMeasuring) { s_bMeasuring.store(bMeasuring ? 1 : 0); }

bool DemoRunRefusesKey(char key) {
    if (s_bMeasuring.load() == 0) return false;
    for (const RefusedKey& refused : kRefusedKeys) {
        if (refused.key != key) continue;
        DemoPrint("Key '%c' refused during the unattended test: %s\n", key, refused.pszWhy);
        return true;
    }
    return false;
}

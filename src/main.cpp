// Process entry point of the Burst device exerciser.
// SPDX-License-Identifier: MIT
#ifdef _WIN32
#include <windows.h>
#include <mmsystem.h>
#include <cstdlib>
#endif
#include "console/driver.h"

#ifdef _WIN32
namespace {
void DemoEndTimerResolution(void) { timeEndPeriod(1); }
}  // namespace
#endif

int main(int argc, char** argv) {
#ifdef _WIN32
    // Windows sleeps and waits in steps of its timer tick, 15.6 ms unless a process asks for less: 1 ms
    // keeps the console's pauses and the driver's millisecond steps as short as the program means them.
    // Asked for while the process runs, given back at its end (every end runs the exit handlers).
    if (timeBeginPeriod(1) == TIMERR_NOERROR) std::atexit(DemoEndTimerResolution);
#endif
    return DemoMain(argc, argv);
}

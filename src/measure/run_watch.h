// The once-a-second watch of an unattended run: frames checked in every second, layer 1 of every Li.
// SPDX-License-Identifier: MIT
#pragma once
#include <cstdint>
#include "pattern/run_figures.h"

// Starts the watch: the run's time counts from here. pfnFramesChecked gives the frames the pattern
// test has checked so far. On the thread that runs the unattended test, like the two below.
void DemoRunWatchStart(uint64_t (*pfnFramesChecked)(void));
// Called at every poll of the run's wait; acts once a second: a second in which the count of frames
// checked did not move counts as a second without frames, and every Li's layer 1 is polled.
// Does nothing before the start.
void DemoRunWatchTick(void);
// The asked and the run seconds and the seconds without frames; 0 when no run started.
void DemoRunWatchCollect(DemoRunFigures* pFigures);

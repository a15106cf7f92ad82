// A run's figures gathered at one moment: the pattern test's, the watches', the host's.
// SPDX-License-Identifier: MIT
#pragma once
#include "pattern/run_figures.h"

// Takes the figures of the period so far (the verdict not yet judged). bWaitLocks false: the exit
// path, which does not wait long for a record lock held by a thread that waits for an answer.
void DemoRunCollect(DemoRunFigures* pFigures, bool bWaitLocks);
// The figures of a run that has not begun: the test, the arguments, the start and the seconds asked;
// nothing is asked of the board. For the results files written as soon as the switches are read.
void DemoRunCollectAtStart(DemoRunFigures* pFigures);

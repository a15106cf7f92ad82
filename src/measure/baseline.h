// The start of the measured period: its time and the counters a run reports as growth from there.
// SPDX-License-Identifier: MIT
#pragma once
#include "pattern/run_figures.h"

// Keeps the arguments as typed (before the switch parser upper-cases them) for the results file, and
// the time the program started; puts the line watch on the events. Called once, before
// DemoParseCommandLine.
void DemoVerdictRecordArguments(int argc, char** argv);
// Reads the DMA counters of the measured period's start that the program's start could not read (the
// Burst device was not open yet), once start-up has opened it; a period marked since keeps its own.
// Console thread, right after start-up.
void DemoVerdictStartCounters(void);
// Marks the start of the measured period: time and the counters a run reports as growth; the line
// watch starts afresh.
void DemoVerdictMarkStart(void);
// Fills the figures measured against the start: the arguments, start, end and seconds, and the growth
// of the frame, DMA and ERROR line counters (under /X the ERROR lines since the program started), with
// the counter reads that failed. Returns whether the DMA receive counters moved: 1 yes, 0 no, -1 not
// known (a read failed).
int32_t DemoBaselineGrowth(DemoRunFigures* pFigures);
// Fills only what is known before the board is asked anything: the arguments, the start and now.
void DemoBaselineStartFigures(DemoRunFigures* pFigures);
// Reads the receive DMA overrun and transmit DMA underrun counters as they stand; false (and the
// values untouched) when either read fails.
bool DemoBaselineDmaErrorCounters(uint32_t* pnRxOverruns, uint32_t* pnTxUnderruns);

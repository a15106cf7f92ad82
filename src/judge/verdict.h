// The verdict of a run: its figures gathered at one moment and judged.
// SPDX-License-Identifier: MIT
#pragma once
#include "pattern/run_figures.h"

// Takes the figures of the period so far (measure/collect.h) and judges them. bWaitLocks false: the exit path, which does
// not wait long for a record lock held by a thread that waits for an answer.
void DemoVerdictCollect(DemoRunFigures* pFigures, bool bWaitLocks);
// The verdict of the figures: "none" when the test is off, else "pass", "fail" (errors of the line or
// the board, reasons naming them and any host events) or "invalid" (none of those, but the host fell
// behind: receive overruns and the frames lost in them, transmit underruns and their idle fill, a full
// receive file queue; reasons naming those).
void DemoVerdictJudge(DemoRunFigures* pFigures);
// Fills hostReasons: the host's events in the figures, each with its count.
void DemoVerdictHostReasons(DemoRunFigures* pFigures);
// The exit status of an unattended run with these figures: 0 pass, 3 invalid, 2 otherwise.
int DemoVerdictExitStatus(const DemoRunFigures& figures);
// Marks the figures as those of a run that ended before its time: verdict "aborted", pszWhy its one reason.
void DemoVerdictMarkAborted(DemoRunFigures* pFigures, const char* pszWhy);

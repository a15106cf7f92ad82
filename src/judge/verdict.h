// The verdict of a run: its figures gathered at one moment and judged.
// SPDX-License-Identifier: MIT
#pragma once
#include <vector>
#include "core/findings.h"
#include "pattern/run_figures.h"

// Takes the figures of the period so far (measure/collect.h) and judges them. bWaitLocks false: the exit path, which does
// not wait long for a record lock held by a thread that waits for an answer.
void DemoVerdictCollect(DemoRunFigures* pFigures, bool bWaitLocks);
// Every finding of the figures, in the reasons' order: the pattern test off first (then the verdict is
// "none"), then the failures of the board and the line with the host's events among them.
void DemoVerdictFindings(const DemoRunFigures& figures, std::vector<DemoFinding>* pFindings);
// The verdict of findings: a first finding whose kind gives a verdict of its own ("none", "aborted")
// gives it; else any finding of the board or the line "fail", any of the host or the setup "invalid"
// (the host fell behind), none "pass".
const char* DemoVerdictOf(const std::vector<DemoFinding>& findings);
// The frames lost that the receive overruns explain: at most the receive ring's frames for each.
uint64_t DemoFramesLostInOverruns(const DemoRunFigures& figures);
// Judges the figures: their findings, the verdict of them and the reasons.
void DemoVerdictJudge(DemoRunFigures* pFigures);
// The exit status of an unattended run with these figures: 0 pass, 3 invalid, 2 otherwise.
int DemoVerdictExitStatus(const DemoRunFigures& figures);
// Marks the figures as those of a run that ended before its time: a first finding "aborted" with pszWhy,
// its one reason; the findings judged stay behind it.
void DemoVerdictMarkAborted(DemoRunFigures* pFigures, const char* pszWhy);

// The summary of a run: its figures and verdict as lines on the console and in the log.
// SPDX-License-Identifier: MIT
#pragma once
#include "pattern/run_figures.h"

void DemoPrintSummary(const DemoRunFigures& figures);
void DemoCmdSummary(char key);    // W

// The line interfaces during a run: their events, the Burst device's error events, layer 1 polls.
// SPDX-License-Identifier: MIT
#pragma once
#include <string>
#include <vector>
#include "pattern/run_figures.h"

// Line events named one by one in the verdict; more are counted in one reason.
constexpr size_t kNamedLineEventsMax = 8;

// Puts the watch on the main event thread's events. Called once, before the threads start.
void DemoLineWatchInstall(void);
// Forgets what was seen: the start of a measured period.
void DemoLineWatchReset(void);
// Reads the layer 1 status of every Li once: a status other than up, and a read that fails, count
// for that Li. On the thread that runs the unattended test.
void DemoLineWatchPoll(void);
// Copies what was seen into the figures.
void DemoLineWatchCollect(DemoRunFigures* pFigures);
// The findings of the figures' line events, layer 1 polls and Burst error events, in the reasons' order.
void DemoLineWatchFindings(const DemoRunFigures& figures, std::vector<DemoFinding>* pFindings);

// The unattended test (/X): starts the pattern test, lets it run its time, then summary and verdict.
// SPDX-License-Identifier: MIT
#pragma once
#include <cstdint>

// Runs a key's command as the key loop does; returns 1 for a key that quits.
using DemoKeyCommand = int32_t (*)(char key);

// The unattended test on the console thread after start-up; returns the exit status, 0 for PASS and 2
// for FAIL. Keys typed meanwhile go to pfnKeyCommand, and one that quits ends the run early as
// "aborted", status 1. Ends the process with status 1 itself when a failed call under /Q ends it.
int DemoRunUnattended(DemoKeyCommand pfnKeyCommand);
// The one end of a run stopped before its time (a typed 'q', a signal): takes the figures so far, marks
// them aborted with pszWhy as the reason, prints the summary and writes the results files (/R). Returns
// the exit status of such an end, 1. Runs on the thread that runs the unattended test.
int DemoRunEndAborted(const char* pszWhy);
// The progress period in seconds that a value of VORNBURST_PROGRESS_SECONDS gives: decimal digits only,
// 1 to 60; anything else, or none (null), gives the minute.
int32_t DemoProgressPeriod(const char* pszValue);

// The pattern tests: the gamma test by default, the PRBS test with /P; the one the unattended run drives.
// SPDX-License-Identifier: MIT
#pragma once
#include "burst/pattern_test.h"

extern const DemoPatternTest kGammaPatternTest;
extern const DemoPatternTest kPrbsPatternTest;
extern const DemoPatternTest* g_pPatternTest;  // set before the run starts; read-only afterwards

// Registers both tests for the data path (the PRBS test first: while it sends, it fills the buffers)
// and the PRBS patterns for /P. Called once at start-up, before the switches are read.
void DemoPatternTestsInstall(void);
// Who is told when a test clears its counters for a measured period ('G', the run's clear): the start of the measured
// period. Set once at start-up; null: nobody.
void DemoPatternSetClearWatch(void (*pfnCleared)(void));
// Called by a test that cleared its counters.
void DemoPatternCleared(void);

// The results as JUnit XML, for CI systems: one test suite for the run, one test case per part judged.
// SPDX-License-Identifier: MIT
#pragma once
#include <string>
#include "pattern/run_figures.h"

// The XML text of the figures: a testsuite with the run's properties; a testcase per Li, one for the
// frame reference, one for the host and one for the driver calls. A case fails with the verdict's
// findings that belong to it; the pattern's cases are skipped when the test did not run; the host's case
// of an INVALID run is an error.
std::string DemoResultsJunit(const DemoRunFigures& figures);
// The test case a finding of the verdict belongs to, by its kind's part: 0-7 its Li, kJunitCaseFrameRef,
// kJunitCaseHost, kJunitCaseDriver; kJunitCaseLisNamed for the Li cases that begin with a Li's own events.
constexpr int32_t kJunitCaseFrameRef = 8;
constexpr int32_t kJunitCaseHost = 9;
constexpr int32_t kJunitCaseDriver = 10;
constexpr int32_t kJunitCaseLisNamed = -1;
int32_t DemoJunitCaseOf(const DemoFinding& finding);
// The board as the class names carry it: "board0.VB8MU-0000001" (the board number and the serial, what
// is not a letter, digit, '-' or '_' in it as '_'; "unread" when start-up did not read it).
std::string DemoJunitBoardName(const DemoRunFigures& figures);

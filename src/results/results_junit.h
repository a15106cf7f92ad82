// The results as JUnit XML, for CI systems: one test suite for the run, one test case per part judged.
// SPDX-License-Identifier: MIT
#pragma once
#include <string>
#include "pattern/run_figures.h"

// The XML text of the figures: a testsuite with the run's properties; a testcase per Li, one for the
// frame reference, one for the host and one for the driver calls. A case fails with the verdict's
// reasons that belong to it; the pattern's cases are skipped when the test did not run; the host's case
// of an INVALID run is an error.
std::string DemoResultsJunit(const DemoRunFigures& figures);
// The test case a reason of the verdict belongs to: 0-7 a Li, kJunitCaseFrameRef, kJunitCaseHost,
// kJunitCaseDriver.
constexpr int32_t kJunitCaseFrameRef = 8;
constexpr int32_t kJunitCaseHost = 9;
constexpr int32_t kJunitCaseDriver = 10;
int32_t DemoJunitCaseOfReason(const std::string& reason);

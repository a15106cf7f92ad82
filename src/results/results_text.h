// Pieces the results writers share: times, the verdict's words, the arguments (and markup-safe text).
// SPDX-License-Identifier: MIT
#pragma once
#include <chrono>
#include <string>
#include <vector>
#include "core/markup.h"

struct DemoRunFigures;

// "2026-12-15T07:54:39.870Z": ISO 8601 UTC with milliseconds.
std::string DemoResultsIsoTime(std::chrono::system_clock::time_point when);
// The verdict as the summary's line shows it: "PASS", "FAIL", "INVALID", ...; the text upper-cased.
std::string DemoVerdictWord(const char* pszVerdict);
// The arguments as one line, separated by blanks.
std::string DemoArgumentsLine(const std::vector<std::string>& arguments);
// For a run that has not finished (its results written while it runs, or at an early end): "run not
// finished: running since 2026-12-18T06:50:00.000Z, 12 s of 60" ("aborted at <end>" for an early end;
// no "of" without /X). Empty for a finished run.
std::string DemoRunNotFinishedText(const DemoRunFigures& figures);
// The line settings in one line: "E1, CRC4 multiframe, HDB3, clock Line Interface 0"; "not read" when
// the run has none.
std::string DemoLineSettingsText(const DemoRunFigures& figures);

// The results file's JSON text, written from the figures of a run alone.
// SPDX-License-Identifier: MIT
#pragma once
#include <string>
#include "verdict/run_figures.h"

std::string DemoResultsJson(const DemoRunFigures& figures);
// The PRBS member: "prbs": {"pattern": 15, "per_li": [8 objects]}.
std::string DemoPrbsJson(const PrbsFigures& figures);
// A JSON string of the text: quotes, backslashes and control characters escaped, well-formed UTF-8 kept,
// and every other byte (not UTF-8, e.g. Latin-1) written as \u00XX, the character of its value.
std::string DemoJsonString(const std::string& text);

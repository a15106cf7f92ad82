// The results as one self-contained HTML report, for people: verdict, facts, heat map, timeline.
// SPDX-License-Identifier: MIT
#pragma once
#include <string>
#include "pattern/run_figures.h"

std::string DemoResultsHtml(const DemoRunFigures& figures);

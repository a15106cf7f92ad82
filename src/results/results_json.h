// The results file's JSON text, written from the figures of a run alone.
// SPDX-License-Identifier: MIT
#pragma once
#include <string>
#include "core/markup.h"
#include "pattern/run_figures.h"

std::string DemoResultsJson(const DemoRunFigures& figures);

// The gamma error map ('w'): errors per Li and timeslot at a glance.
// SPDX-License-Identifier: MIT
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The error map's text, 8 rows (Li) by 32 columns (TS) with a header; one string per printed line.
std::vector<std::string> DemoErrorMapLines(const int32_t* pErrors);
void DemoCmdErrorMap(char key);   // w

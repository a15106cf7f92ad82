// The gamma error map ('w'): errors per Li and timeslot at a glance.
// SPDX-License-Identifier: MIT
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The error map's text, 8 rows (Li) by 32 columns (TS) with a header; one string per printed line.
std::vector<std::string> DemoErrorMapLines(const int32_t* pErrors);
// The wiring map below it, only where the wiring is wrong: "Wiring: Li 2 TS 0 receives Li 3 TS 0", one
// line a position, and the shift of every position first. Nothing for a sound board.
std::vector<std::string> DemoWiringMapLines(const int16_t* pFrom, int32_t nShift);
void DemoCmdErrorMap(char key);   // w

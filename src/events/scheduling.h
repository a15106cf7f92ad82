// Real-time scheduling of the threads that serve the board, where the system allows it.
// SPDX-License-Identifier: MIT
#pragma once
#include <cstdint>
#include <string>

// The SCHED_FIFO priority asked for: modest, below the kernel's own real-time threads.
constexpr int32_t kBoardThreadPriority = 10;

// Called first thing on each thread that serves the board (the main event thread, the burst receive
// thread): asks the OS layer for real-time scheduling and keeps what it got.
void DemoBoardThreadRealTime(const char* pszThread);
// What the board's threads got: "realtime" when every one asked got it, else "normal", and why.
const char* DemoSchedulingGot(std::string* pWhy);

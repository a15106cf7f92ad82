// SPDX-License-Identifier: MIT
// Requests to end the program from outside: SIGINT, SIGTERM, SIGHUP (Ctrl-C, Ctrl-Break and closing
// the console on Windows). The first one asks for the orderly end; a second one ends the process at once.
#pragma once
#include <cstdint>

// Catches the requests. Signals that are ignored when the program starts (SIGHUP under nohup) stay
// ignored. Call once, on the main thread, after the console is set up.
void DemoCatchEndRequests(void);
// 0 while no request came; else the signal's number (on Windows the console event's number + 1).
int32_t DemoEndRequested(void);
// The request's name for the lines that report it: "SIGTERM", "Ctrl-C"...
const char* DemoEndRequestName(int32_t nRequest);
// Blocks until the first request; returns its number.
int32_t DemoWaitEndRequest(void);

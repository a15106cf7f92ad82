// Program driver: start-up, the key loop and the orderly shutdown.
#pragma once
#include <atomic>
#include <cstdint>

// Cleared once by the shutdown sequence; polled by both event threads.
extern std::atomic<int32_t> g_bThreadsRun;

// The whole program; returns the process exit status.
int DemoMain(int argc, char** argv);

// Program driver: start-up, the key loop and the orderly shutdown.
// SPDX-License-Identifier: MIT
#pragma once

// The whole program; returns the process exit status.
int DemoMain(int argc, char** argv);

// One-key command dispatcher: echo, key table, help, Li selection, quit.
// SPDX-License-Identifier: MIT
#pragma once
#include <cstdint>

// Echoes the key, runs its command; returns 1 only for 'q' and 'Q'.
int32_t DemoProcessCommand(char key);
void DemoPrintHelp(void);
// Whether the key table binds a command to key.
bool DemoIsCommandKey(char key);
void DemoUnknownCommand(void);

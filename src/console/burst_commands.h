// Burst device commands: enable, disable and the queue notification value.
// SPDX-License-Identifier: MIT
#pragma once

void DemoCmdNotify(char key);         // N
void DemoCmdBurstEnable(char key);    // e
void DemoCmdBurstDisable(char key);   // d

// Register access commands: read and write 8/16/32-bit device registers.
// SPDX-License-Identifier: MIT
#pragma once

void DemoCmdRegister(char key);   // i I j J k K m M

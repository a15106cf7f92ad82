// Line and board control commands: status, resync, reset, loopback, dumps, TSS, sleep.
// SPDX-License-Identifier: MIT
#pragma once
#include <cstdint>

void DemoCmdLineStatus(char key);     // l
void DemoCmdForceResynch(char key);   // f
void DemoCmdResetLines(char key);     // F
void DemoCmdLoopback(char key);       // p
void DemoCmdDump(char key);           // T + -
void DemoCmdDumpLoop(char key);       // b B
void DemoCmdTss(char key);            // C
void DemoCmdSleep(char key);          // ~

// Dump code of 'b' / 'B' for a loop delay number: its low 16 bits in the high half, 0x1000 ('b') or
// 0x1001 ('B') in the low half.
uint32_t DemoDumpLoopCode(char key, int32_t nNumber);

// Line and device control commands: status, resync, reset, loopback, Burst enable, dumps, TSS, sleep.
#pragma once

void DemoCmdLineStatus(char key);     // l
void DemoCmdForceResynch(char key);   // f
void DemoCmdResetLines(char key);     // F
void DemoCmdLoopback(char key);       // p
void DemoCmdNotify(char key);         // N
void DemoCmdBurstEnable(char key);    // e
void DemoCmdBurstDisable(char key);   // d
void DemoCmdDump(char key);           // T + -
void DemoCmdDumpLoop(char key);       // b B
void DemoCmdTss(char key);            // C
void DemoCmdSleep(char key);          // ~

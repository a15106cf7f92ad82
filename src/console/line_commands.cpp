// Line and device control commands: status, resync, reset, loopback, Burst enable, dumps, TSS, sleep.
#include "console/line_commands.h"
#include "console/dispatcher.h"

void DemoCmdLineStatus(char) { DemoUnknownCommand(); }
void DemoCmdForceResynch(char) { DemoUnknownCommand(); }
void DemoCmdResetLines(char) { DemoUnknownCommand(); }
void DemoCmdLoopback(char) { DemoUnknownCommand(); }
void DemoCmdNotify(char) { DemoUnknownCommand(); }
void DemoCmdBurstEnable(char) { DemoUnknownCommand(); }
void DemoCmdBurstDisable(char) { DemoUnknownCommand(); }
void DemoCmdDump(char) { DemoUnknownCommand(); }
void DemoCmdDumpLoop(char) { DemoUnknownCommand(); }
void DemoCmdTss(char) { DemoUnknownCommand(); }
void DemoCmdSleep(char) { DemoUnknownCommand(); }

// Register access commands: read and write 8/16/32-bit device registers.
#include "console/register_commands.h"
#include "console/dispatcher.h"

void DemoCmdRegister(char) { DemoUnknownCommand(); }

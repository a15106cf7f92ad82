// Command-line switches: fills the options record, prints the usage text on a bad switch.
#pragma once
#include "core/options.h"

// Upper-cases the arguments in place (all but the /Z script). Does not return on a bad switch:
// prints the error line and the usage text and ends the process with status 1.
void DemoParseCommandLine(DemoOptions* pOptions, int argc, char** argv);
void DemoPrintUsage(void);
// Sets every field of the record to its default.
void DemoSetDefaultOptions(DemoOptions* pOptions);

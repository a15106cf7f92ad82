// Command-line switches: fills the options record, prints the usage text on a bad switch.
// SPDX-License-Identifier: MIT
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "core/options.h"

// Upper-cases the arguments in place (all but the /Z script). Does not return on a bad switch:
// prints the error line and the usage text and ends the process with status 1.
void DemoParseCommandLine(DemoOptions* pOptions, int argc, char** argv);
void DemoPrintUsage(void);
// Replaces each "@<file>" argument by the switches the file holds (core/profile.h). Does not return when
// a profile cannot be read or names another: prints the error line with the file (and line) and the
// usage text and ends the process with status 1, as a bad switch does.
void DemoReadProfiles(int* pArgc, char*** pArgv);

// The patterns /P takes, given by the PRBS test at start-up (before the switches are read and the usage
// text printed): the code of a pattern named by the switch's text (0: none), and the usage text's lines
// of /P. Without it /P names no pattern and the usage text has no /P lines.
struct DemoPatternSwitch {
    int32_t (*pfnCodeOf)(const char* pszName);
    std::vector<std::string> (*pfnUsageLines)(void);
};
void DemoSetPatternSwitch(const DemoPatternSwitch* pSwitch);

// What one argument did wrong; kNone when it was taken.
enum class SwitchError { kNone, kUnknown, kLiMode, kDirection, kClockSource, kLogTooLong, kTestDuration, kResultsFile,
                         kPrbsPattern };
// Takes one argument into the options: the /Z script (kept as a pointer into the argument), the /R path
// (copied in the case it was typed), or a switch, which is upper-cased in place first (on POSIX a /L
// switch only in its letter: the path keeps its case). Never ends the process: DemoParseCommandLine reports
// the error and exits.
SwitchError DemoParseSwitch(DemoOptions* pOptions, char* pszArg);
// True for a /L argument whose path keeps the case it was typed in (POSIX); Windows upper-cases it.
bool DemoLogPathKeepsCase(const char* pszArg);
// Sets every field of the record to its default.
void DemoSetDefaultOptions(DemoOptions* pOptions);

// Which writer takes a results path (its index, 0 to kResultsFilesMax - 1), given by the results at
// start-up, before the switches are read: a /R of a path the same writer takes replaces the earlier one.
// Without it one writer takes every path, so each /R replaces the one before.
void DemoSetResultsWriterOf(int32_t (*pfnWriterOf)(const char* pszPath));

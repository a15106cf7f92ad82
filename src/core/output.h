// Console and log output, driver result checking, the exit question and the end of the process.
// SPDX-License-Identifier: MIT
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include "platform/osa.h"

// Written once (0 -> 1) when the program starts to end: by the orderly shutdown before it prints
// "Exiting...", by DemoExitPrompt on a yes before it disables the device. Polled by every thread loop; from then
// on no thread makes a driver call, and DemoCheckResult and DemoExitPrompt neither print nor ask.
extern std::atomic<int32_t> g_bQuit;
// ERROR lines printed by DemoCheckResult since start; read by the verdict of a run.
extern std::atomic<uint64_t> g_nErrorLines;

// Console, then the log when it is open (flushed after every call). Safe from any thread, also after
// the exit handler closed the log: such prints reach the console only.
void DemoPrint(const char* pszFormat, ...) OSA_PRINTF_FORMAT(1, 2);
// Console only.
void DemoConsolePrint(const char* pszFormat, ...) OSA_PRINTF_FORMAT(1, 2);
// "ON" or "OFF" for a flag.
inline const char* DemoOnOff(int32_t bFlag) { return bFlag != 0 ? "ON" : "OFF"; }
// A driver counter as int: the lines show the unsigned counters the way the driver's tools always have.
inline int32_t DemoAsInt(uint32_t nValue) { return static_cast<int32_t>(nValue); }
// "MM-DD hh:mm:ss.mmm " of a driver time (100 ns since 1601), no line end.
void DemoPrintTimestamp(uint64_t nTime);
// Room for the text of DemoFormatTimestamp: the form above with its terminator, and the values the
// format could show beyond their usual range.
constexpr size_t kTimestampChars = 48;
// "MM-DD hh:mm:ss.mmm" of a driver time into pszText; false (the text then says "before Jan 1, 1970")
// when the OS layer cannot convert the time.
bool DemoFormatTimestamp(uint64_t nTime, char* pszText, size_t cbText);
// Reports a negative result with its ERROR line and the exit question; returns unless the operator exits.
// Silent once the program ends (g_bQuit): the library is going away and every call may fail.
void DemoCheckResult(int32_t nResult);
// DemoCheckResult for a named call: between DemoSetupBegin and DemoSetupDone the first failure is kept
// as the setup's ("ZemDrvOpenPhysicalDevice: No such device"), the reason a run could not test the
// board. Otherwise as DemoCheckResult.
void DemoCheckCall(const char* pszCall, int32_t nResult);
// The start-up begins (before the library is connected) and is over (before the event threads start):
// both called once on the console thread. Failures outside are the run's, not the setup's.
void DemoSetupBegin(void);
void DemoSetupDone(void);
// The start-up's first failed call and its text, "" when start-up went well.
std::string DemoSetupFailure(void);
// Waits before a thread's loop tries a call again that has just failed, so that a call that keeps
// failing gives a few ERROR lines (and questions) a second, not a stream of them.
void DemoRetryWait(void);
// Asks whether to exit (unless /Q); on yes disables the Burst device, releases the library and exits 1.
// Under /X without /Q it asks nothing and returns: an unattended run goes on.
void DemoExitPrompt(void);
// Closes the log; later prints reach the console only.
void DemoCloseLog(void);

// Ends the process through the standard exit (so the exit handlers run); only the first caller does.
[[noreturn]] void DemoEndProcess(int nStatus);

// Opens the log for writing (replacing it); returns false when it cannot be opened. A log that is a file
// on a disk is bounded: a text that would take it past its limit (kLogLimitVariable, in MiB) first ends
// it with a line that says so, renames it to <log>.1 (one generation: an older .1 is replaced) and
// begins a new log with that line, which the console shows too.
bool DemoOpenLog(const char* pszPath);
// The environment variable that sets the log's limit: whole MiB, decimal digits only, 1 to
// kLogLimitMaxMiB; anything else, or none, gives kLogLimitDefaultMiB.
inline constexpr const char* kLogLimitVariable = "VORNBURST_LOG_LIMIT_MIB";
constexpr uint64_t kLogLimitDefaultMiB = 256;
constexpr uint64_t kLogLimitMaxMiB = 1024 * 1024;
// The limit in MiB that a value of kLogLimitVariable gives (null: not set).
uint64_t DemoLogLimitMiB(const char* pszValue);

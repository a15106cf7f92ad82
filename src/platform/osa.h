// OS abstraction layer exported by the driver library: console, threads, sleep, time, text.
// SPDX-License-Identifier: MIT
#pragma once
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <ctime>

#if defined(__GNUC__) || defined(__clang__)
#define OSA_PRINTF_FORMAT(fmtIndex, firstArg) __attribute__((format(printf, fmtIndex, firstArg)))
#define OSA_VPRINTF_FORMAT(fmtIndex) __attribute__((format(printf, fmtIndex, 0)))
#else
#define OSA_PRINTF_FORMAT(fmtIndex, firstArg)
#define OSA_VPRINTF_FORMAT(fmtIndex)
#endif

using OSA_THREAD_FN = uint32_t (*)(void* pArg);

extern "C" {
// Puts an interactive terminal into single-key mode without echo; nothing changes on a pipe or file.
// The mode is given up while the process is stopped (Ctrl-Z) and taken again when it goes on, and a
// signal that ends the process restores the terminal first. On POSIX a write to a closed pipe then
// fails (EPIPE) instead of ending the process.
void OsaConsoleInit(void);
// Restores the terminal. Safe to call more than once and from any thread.
void OsaConsoleExit(void);
// Queues scripted keys that are served before standard input. Escapes: \r \n (Enter), \\, \xHH,
// \wMS; (wait MS milliseconds before the next key).
void OsaConsoleInput(const char* pszScript);
// Blocks until one key; Enter is 13. An extended key of a console (an arrow, Home, Del: an escape
// sequence of a terminal, a 0x00 or 0xE0 pair of _getch) is one key, Escape (0x1B); keys from a script
// or a pipe come byte for byte. When the script and standard input are exhausted, returns 'q'.
// When several threads wait at once, the one that asked last gets the next key.
int32_t OsaConsoleGetCh(void);
// Nonzero once the script and standard input are both used up, so that a 'q' from OsaConsoleGetCh is
// the end of input and not a typed key. An interactive keyboard never ends: 0.
int32_t OsaConsoleInputEnded(void);
// Blocks until a line is typed, echoes it and a line end, stores at most cbCapacity-1 characters and a
// terminator (the rest of the line is dropped). End of input gives an empty line.
void OsaConsoleGetStr(char* pszBuffer, size_t cbCapacity);
// Writes the formatted text to standard output in one piece and flushes it.
void OsaConsolePrintF(const char* pszFormat, va_list args) OSA_VPRINTF_FORMAT(1);
// Runs pfn on a new detached thread. Returns 0 on success.
int32_t OsaThreadStart(OSA_THREAD_FN pfn, void* pArg);
// Suspends the calling thread; a negative count returns at once.
void OsaThreadSleep(int32_t nMilliseconds);
// Asks for real-time scheduling of the calling thread: on POSIX SCHED_FIFO at priority nPriority
// (the scheduler's real-time throttling stays as the system has it), and the first time also locks the
// process's memory (mlockall) where permitted; on Windows a time-critical thread priority. Returns 1
// when the thread got it, 0 when it runs as before; either way pszWhy (cbWhy bytes) says what was
// granted or why not ("SCHED_FIFO 10, memory locked", "not permitted: ..."). Ours: the maker's OS layer
// offers no such call, and its stand-in always answers 0.
int32_t OsaThreadRealTime(int32_t nPriority, char* pszWhy, size_t cbWhy);
// Broken-down local time of a count of seconds since 1970-01-01, or null when it cannot be converted.
// The result lives in storage of the calling thread.
struct tm* OsaStdLocalTime(const int64_t* pnSeconds);
// Upper-cases the text in place and returns it.
char* OsaStdStrUpr(char* pszText);
}

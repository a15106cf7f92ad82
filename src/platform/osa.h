// OS abstraction layer exported by the driver library: console, threads, sleep, time, text; and ours:
// files, the end requests and the timer of the process.
// SPDX-License-Identifier: MIT
#pragma once
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>

#if defined(__GNUC__) || defined(__clang__)
#define OSA_PRINTF_FORMAT(fmtIndex, firstArg) __attribute__((format(printf, fmtIndex, firstArg)))
#define OSA_VPRINTF_FORMAT(fmtIndex) __attribute__((format(printf, fmtIndex, 0)))
#else
#define OSA_PRINTF_FORMAT(fmtIndex, firstArg)
#define OSA_VPRINTF_FORMAT(fmtIndex)
#endif

using OSA_THREAD_FN = uint32_t (*)(void* pArg);

// The steps of OsaFileWriteWhole in their order: what it returns is the one that failed, or kOsaWriteDone.
enum OsaWriteStep : int32_t {
    kOsaWriteDone = 0,         // every step done
    kOsaWriteCreate = 1,       // the temporary file could not be made anew
    kOsaWriteData = 2,         // the text could not be written (a full disk, a size limit)
    kOsaWriteFlush = 3,        // the text could not be flushed to the disk
    kOsaWriteClose = 4,
    kOsaWriteRename = 5,       // the temporary file could not replace the path
    kOsaWriteFolderFlush = 6,  // the rename could not be flushed to the disk; the new text is in place
};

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

// The calls below are ours: the maker's OS layer has none of them, and a build with it takes them from
// our layer's files of the platform.

// Opens a file as fopen would with pszMode, but never waits in the open: on POSIX a mode with 'w'
// creates or truncates the file for writing, any other mode opens it for reading, both in binary and
// closed on exec, and a FIFO opened for writing with no reader fails at once (null) while one opened
// for reading opens at once and then reads as it would have. On Windows it is fopen itself.
FILE* OsaFileOpen(const char* pszPath, const char* pszMode);
// Nonzero when the process may create files in the folder and rename them there, as far as the system
// tells without trying: on POSIX write and search permission (access); on Windows, whose folders carry
// access lists, always 1, and the write itself tells.
int32_t OsaFileFolderWritable(const char* pszFolder);
// Nonzero where file names are case-sensitive, so that an upper-cased path names another file: 1 on
// POSIX, 0 on Windows.
int32_t OsaFileNamesCaseSensitive(void);
// Writes cbData bytes to pszPath through the temporary file pszTempPath in the same folder: created
// anew, never through a link or onto something that is there, except that a stale temporary file of
// ours (on POSIX a regular file of our user, on Windows a regular file) is removed first; written,
// flushed to the disk (fsync, _commit), closed, renamed over the path in one step (also over an
// existing file on Windows), and the folder flushed after on POSIX (a rename on NTFS is in its
// journal), so that a reader sees the old file or the new one, never a part, also after a power cut.
// Returns kOsaWriteDone, or the step that failed: up to kOsaWriteRename the temporary file is removed
// and the path untouched; at kOsaWriteFolderFlush the new text is in place but may not survive a power
// cut. Safe from any thread; two writes of the same path at once must be kept apart by the caller.
int32_t OsaFileWriteWhole(const char* pszPath, const char* pszTempPath, const void* pData, size_t cbData);

// Catches the requests to end the process from outside: SIGINT, SIGTERM, SIGHUP on POSIX (a signal
// ignored when this is called stays ignored), Ctrl-C, Ctrl-Break and closing the console on Windows.
// The handlers only note the first request and wake OsaProcessWaitEnd; a second request ends the
// process at once (on POSIX as that signal would have without the catch: the handler found before
// gets it; on Windows with exit status 1). Closing the Windows console ends the process once the
// orderly end has run. Call once, on the main thread, after the console is set up.
void OsaProcessCatchEnd(void);
// 0 while no request came; else the request's number: the signal's, on Windows the console event's + 1.
int32_t OsaProcessEndRequested(void);
// The name of a request's number for the lines that report it: "SIGINT", "SIGTERM", "SIGHUP" ("a
// signal" for another); on Windows "Ctrl-C", "Ctrl-Break", "the console closing" ("a request").
const char* OsaProcessEndName(int32_t nRequest);
// Blocks until the first request and returns its number; returns at once (0) when the catch could not
// be set up.
int32_t OsaProcessWaitEnd(void);
// Asks for the system's finest sleep and wait steps for as long as the process runs: Windows steps in
// its timer tick, 15.6 ms unless a process asks for 1 ms (timeBeginPeriod), given back at the end by
// an exit handler. Nothing to ask for on POSIX. Call once, at the start.
void OsaProcessFineTimer(void);
}

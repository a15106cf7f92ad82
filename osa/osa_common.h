// OS layer pieces shared by every platform: the key-script parser, the key delivery core and the
// console print path.
// SPDX-License-Identifier: MIT
#pragma once
#include <condition_variable>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <string>
#include <string_view>
#include <vector>
#include "platform/osa.h"

constexpr int32_t kOsaKeyEnter = 13;
constexpr int32_t kOsaKeyBackspace = 0x08;
constexpr int32_t kOsaKeyDelete = 0x7F;
constexpr int32_t kOsaKeyQuit = 'q';      // what a key read gives once every input is exhausted
constexpr int32_t kOsaEndOfInput = -1;    // a byte source's and the core's "nothing more to read"
// What a console's extended key (an arrow, Home, Del, F1: a terminal escape sequence on POSIX, a 0x00 or
// 0xE0 pair from _getch on Windows) reaches the program as: one Escape, which no command is bound to
// and the line reader ignores, so a stray key never runs a command or edits an answer.
constexpr int32_t kOsaKeyExtended = 0x1B;

// ---- Key scripts ----------------------------------------------------------------------------

enum class OsaScriptItemKind : uint8_t { kKey, kWait };

struct OsaScriptItem {
    OsaScriptItemKind kind;
    int32_t nValue;  // key code 0-255, or the wait in milliseconds
    bool operator==(const OsaScriptItem&) const = default;
};

struct OsaScriptParse {
    std::vector<OsaScriptItem> items;
    bool bMalformed = false;
    size_t nErrorOffset = 0;         // offset of the backslash that starts the malformed escape
    const char* pszReason = nullptr; // why it is malformed; null when the script is well formed
};

// Turns a key script into keys and waits. Every character is a key; CR, LF and a CR LF pair (raw or
// written \r, \n) are one Enter each; \\ is a backslash, \xHH the key with code HH (either case),
// \wMS; a wait of MS milliseconds (decimal, at most 2147483647) before the next key. From a malformed
// escape on, the rest of the text is taken literally (backslashes are keys; CR and LF stay Enter).
// Pure: no I/O, no global state.
OsaScriptParse OsaParseScript(std::string_view text);

// The one line (without line end) that reports a malformed script.
std::string OsaScriptErrorLine(const OsaScriptParse& parse);

// ---- Key delivery core ----------------------------------------------------------------------

// Next byte of an input stream, 0-255, or kOsaEndOfInput when it has ended or failed. May block.
using OsaByteSourceFn = int32_t (*)(void* pContext);
// Where a line reader echoes what it reads.
using OsaEchoFn = void (*)(void* pContext, const char* pText, size_t cbText);

// Serves a script wait. The core sleeps the calling thread when none is set.
using OsaSleepFn = void (*)(void* pContext, int32_t nMilliseconds);

// One thread blocked in a key read. Lives on that thread's stack while it is listed.
struct OsaKeyWaiter {
    bool bWant = true;  // ready for a key; false once nKey holds one it has not taken yet
    int32_t nKey = 0;
    bool bConsole = false;  // asked on the console thread (the command reader)
};

// Hands keys to the threads that wait for them: scripted keys first, then the byte source. The
// thread that asked last is served first; a line reader keeps the place it took when its line began.
// Keys are produced only while the newest waiter wants one, by whichever waiting thread takes the
// producer turn, so nothing is read ahead and no key is lost or served twice. Every field is guarded
// by lock.
struct OsaKeyCore {
    std::mutex lock;
    std::condition_variable cvChanged;  // any change that may let a waiter take a key or produce one
    std::vector<OsaKeyWaiter*> waiters; // in the order they asked; see OsaKeyCoreNext for who is served
    // The thread that reads commands. A question asked on any other thread (the exit question of an
    // event thread) is served before it, even when the command reader asked again since.
    std::thread::id consoleThread;
    std::deque<OsaScriptItem> script;
    std::deque<int32_t> produced;       // keys produced and not yet handed over
    bool bProducing = false;            // one thread is reading, or serving a script wait
    bool bSourceEnded = false;          // the byte source gave kOsaEndOfInput; it is not read again
    bool bLastByteWasCr = false;        // a LF right after a CR from the source is the same Enter
    OsaByteSourceFn pfnSource = nullptr;
    void* pSourceContext = nullptr;
    OsaEchoFn pfnEcho = nullptr;
    void* pEchoContext = nullptr;
    OsaSleepFn pfnSleep = nullptr;
    void* pSleepContext = nullptr;
};

// Sets the byte source and the echo of a core that no thread uses yet. A null source is empty; a
// null echo shows nothing.
void OsaKeyCoreSetup(OsaKeyCore& core, OsaByteSourceFn pfnSource, void* pSourceContext, OsaEchoFn pfnEcho,
                     void* pEchoContext);
// Replaces how script waits are served (tests step time with it).
// Names the calling thread as the console thread of the core.
void OsaKeyCoreSetConsoleThread(OsaKeyCore& core);
void OsaKeyCoreSetSleep(OsaKeyCore& core, OsaSleepFn pfnSleep, void* pSleepContext);
// Appends script items; they are served before anything not yet read from the byte source.
void OsaKeyCoreQueueScript(OsaKeyCore& core, const std::vector<OsaScriptItem>& items);
// Blocks until one key; Enter is 13; kOsaKeyQuit when every input is exhausted.
int32_t OsaKeyCoreGetCh(OsaKeyCore& core);
// True once the script is used up and the byte source has ended: every further key read gives
// kOsaKeyQuit.
bool OsaKeyCoreInputEnded(OsaKeyCore& core);
// Reads keys up to Enter and echoes them. Backspace (0x08, 0x7F) removes the last stored character
// and echoes "\b \b"; other control keys are ignored. Stores at most cbCapacity-1 characters and a
// terminator (nothing when cbCapacity is 0) and drops the rest of the line. Echoes the line end.
// End of input ends the line, so an exhausted input gives an empty line.
void OsaKeyCoreGetStr(OsaKeyCore& core, char* pszBuffer, size_t cbCapacity);
// Number of threads waiting in a key or line read (for tests and diagnostics).
size_t OsaKeyCoreWaiterCount(OsaKeyCore& core);

// The console's key core: one per platform (osa/posix, osa/win32). The console entries that only hand
// over to it are written once, in osa_common.cpp.
OsaKeyCore& OsaConsoleKeys();

// ---- Console output -------------------------------------------------------------------------

// Bytes of console text that wait for a console that cannot take them (a full pipe, a stopped
// terminal): past them, texts are dropped from the console (the log keeps them) until half has gone out.
constexpr size_t kOsaConsoleBufferBytes = 1024 * 1024;
// How long the process end waits for the console to take what waits: at most this long in all, and no
// longer than kOsaConsoleEndStallMs once nothing goes out.
constexpr int32_t kOsaConsoleEndWaitMs = 3000;
constexpr int32_t kOsaConsoleEndStallMs = 1000;

// Hands the text to standard output in one piece and returns without waiting for the console: on
// standard output that is a file the text is written at once; on a pipe or a terminal a writer thread
// writes it, in the order the texts came. When the console cannot take it, the text waits in a buffer
// of kOsaConsoleBufferBytes; past that it is dropped, its lines counted, and once the console takes
// output again the count comes first: "N lines not shown on the console". Safe at any time, also while
// the process exits, whose end waits a while for what waits (kOsaConsoleEndWaitMs).
void OsaConsoleWrite(const char* pText, size_t cbText);
// Waits until the console took every text handed over, at most nMilliseconds in all and at most
// nStallMs once nothing goes out; says dropped lines first when any are still unsaid. True when
// nothing waits.
bool OsaConsoleSettle(int32_t nMilliseconds, int32_t nStallMs);
// Lines dropped from the console since the process started.
uint64_t OsaConsoleDroppedLines(void);
// The platform's raw console write (standard output, no stdio buffer: the process end must never
// wait on a stream a blocked writer holds): blocks until all is written; false when the console failed
// for good (closed).
bool OsaPlatformConsoleWriteRaw(const char* pText, size_t cbText);
// True when a write to standard output never waits for a reader: it is a file on a disk.
bool OsaPlatformConsoleNeverWaits(void);
// Formats (any length) and writes through OsaConsoleWrite.
void OsaConsoleVWrite(const char* pszFormat, va_list args) OSA_VPRINTF_FORMAT(1);
// Formats into a string of any length; an encoding error gives an empty string.
std::string OsaFormatV(const char* pszFormat, va_list args) OSA_VPRINTF_FORMAT(1);
// The environment variable that keeps OsaThreadRealTime from asking for real-time scheduling, so that a
// privileged user can run the program as one without the permission (tests of a late host).
inline constexpr const char* kOsaNoRealTimeVariable = "VORNBURST_NO_REALTIME";
// True when kOsaNoRealTimeVariable is set to anything but "" or "0"; then pszWhy (cbWhy bytes) says so.
bool OsaRealTimeTurnedOff(char* pszWhy, size_t cbWhy);

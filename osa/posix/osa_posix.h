// POSIX pieces of the OS layer that tests reach directly.
// SPDX-License-Identifier: MIT
#pragma once
#include <cstdint>
#include "osa_common.h"

// Byte source over the file descriptor held in pContext (an intptr_t): one byte, or kOsaEndOfInput
// at end of file or on a read error.
int32_t OsaPosixReadFd(void* pContext);
// Byte source over a terminal's file descriptor (pContext as for OsaPosixReadFd): like it, but an escape
// sequence (ESC [ ... final, ESC O x, ESC and one more key) that arrives as one burst is one key,
// kOsaKeyExtended. An Escape with nothing after it within a short while is that Escape.
int32_t OsaPosixReadTerminalKey(void* pContext);
// The console's key core: the script given to OsaConsoleInput, then standard input.
OsaKeyCore& OsaPosixConsoleKeys();
// True while the terminal is in single-key mode (set by OsaConsoleInit, cleared by every restore).
bool OsaPosixTerminalChanged();

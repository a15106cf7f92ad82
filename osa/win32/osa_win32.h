// Windows pieces of the OS layer that tests reach directly.
// SPDX-License-Identifier: MIT
#pragma once
#include <cstdint>
#include "osa_common.h"

// Byte source over the Win32 handle held in pContext (a pipe or a file): one byte, or kOsaEndOfInput
// at its end or on a read error.
int32_t OsaWin32ReadHandle(void* pContext);
// Byte source over the console: one key as _getch gives it (an extended key is two keys, 0 or 0xE0
// and then its scan code). _getch reads with processed input off, so Ctrl-C typed at a key read is
// key 3; typed at any other time it ends the process through the console's handlers.
int32_t OsaWin32ReadConsoleKey(void* pContext);
// True when standard input is a console (keys one by one, no echo) rather than a pipe or a file.
bool OsaWin32InputIsConsole();
// The console's key core: the script given to OsaConsoleInit, then standard input.
OsaKeyCore& OsaWin32ConsoleKeys();

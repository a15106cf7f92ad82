// The locks a run takes at its start, so that programs sharing a host keep apart: its log and results
// files, and on a real board the board.
// SPDX-License-Identifier: MIT
#pragma once
#include "core/options.h"

// Locks the log and each results file of pOptions (each through a lock file beside it, the file's path
// and ".lock"), and in a build for a real board the board number on the host. On the first one that
// another program holds, prints why on the console (the log is not open yet) and returns false; the
// locks already taken go with the process. A lock file that cannot be made locks nothing: the file's
// own open then tells. Call once, on the main thread, after the switches are parsed and before the log
// is opened; the locks are given back, their files removed, by an exit handler registered here.
bool DemoTakeStartLocks(const DemoOptions* pOptions);

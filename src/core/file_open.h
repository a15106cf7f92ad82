// Opening the program's data files and log without ever hanging in the open.
// SPDX-License-Identifier: MIT
#pragma once
#include <cstdio>

// Like std::fopen with a mode of "r", "w" (and "b" or "t"), but a FIFO or device that has no other
// end yet fails at once (a FIFO without a reader, for writing) or opens at once (without a writer, for
// reading: its reads then find the end) instead of waiting. Reads and writes on the stream block as
// usual. Null on failure.
FILE* DemoOpenFile(const char* pszPath, const char* pszMode);

// A file that commands hand to a data step which reads it with the record's lock released (a slow file,
// a FIFO, must hold up no command): the file the record holds (null when none), the one the step has in
// hand, and one a command took from the record meanwhile, which the step closes once its read is over,
// so that no thread ever touches a closed stream. Guarded by the record's lock, as every call below.
struct DemoSharedFile {
    FILE* pFile;
    FILE* pInUse;
    FILE* pToClose;
};

// The record's file, now in the step's hand; the step lets the lock go for its read.
FILE* DemoSharedFileBeginUse(DemoSharedFile* pShared);
// Back under the lock after the read of pUsed: closes a file taken meanwhile. True when pUsed is still the
// record's file (what was read belongs to it).
bool DemoSharedFileEndUse(DemoSharedFile* pShared, FILE* pUsed);
// Takes the file from the record: closes it, or, while the step has it in hand, leaves it for the step to
// close. pFile is null afterwards.
void DemoSharedFileDrop(DemoSharedFile* pShared);
// Closes every file the record holds, for a reset with no step running.
void DemoSharedFileReset(DemoSharedFile* pShared);

// Opening the program's data files and log without ever hanging in the open.
// SPDX-License-Identifier: MIT
#pragma once
#include <cstdio>

// Like std::fopen with a mode of "r", "w" (and "b" or "t"), but a FIFO or device that has no other
// end yet fails at once (a FIFO without a reader, for writing) or opens at once (without a writer, for
// reading: its reads then find the end) instead of waiting. Reads and writes on the stream block as
// usual. Null on failure.
FILE* DemoOpenFile(const char* pszPath, const char* pszMode);

// Closes the file a data step and a command share, or, while the step has it in hand (pInUse), leaves it
// in *ppToClose for the step to close after its read or write. *ppFile is null afterwards. The caller
// holds the record's lock.
void DemoDropSharedFile(FILE** ppFile, FILE* pInUse, FILE** ppToClose);

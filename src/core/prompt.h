// Console prompts: one answer reader, one number reader with a default, one file-name dialogue.
// SPDX-License-Identifier: MIT
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

// The longest answer taken (file names have the room they always had). A longer answer is refused
// whole: a number is never changed by cutting it, nor a file name turned into another.
constexpr size_t kDemoAnswerChars = 259;

struct DemoAnswer {
    char szText[kDemoAnswerChars + 2];   // one character beyond the limit tells an over-long answer
};

// Reads one answer line from the console (the caller printed the prompt). Returns false for an
// answer longer than kDemoAnswerChars, after printing the refusal line; the caller then does nothing.
bool DemoReadAnswer(DemoAnswer* pAnswer);
// Reads a number (automatic base); an empty answer keeps *pnValue. False when the answer was refused
// (*pnValue unchanged).
bool DemoReadSignedDefault(int32_t* pnValue);
bool DemoReadUnsignedDefault(uint32_t* pnValue);
// The file-name dialogue after its prompt: reads the name and opens it with pszMode ("rb", "wb").
// Prints "File name not entered. Operation aborted" for an empty name and "Error: Could not open
// file NAME " when the open fails or the name is a file of the run (the log, a results file or the
// temporary file of one); null then. A FIFO or device never hangs the open.
FILE* DemoPromptOpenFile(const char* pszMode);

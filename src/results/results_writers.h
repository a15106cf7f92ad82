// The results writers: which format each results file (/R) is written in, chosen by its path.
// SPDX-License-Identifier: MIT
#pragma once
#include <cstdint>
#include <string>
#include "pattern/run_figures.h"

// A results format: the extensions that choose it (blank-separated, compared in either case; null: any
// other name), its name, and the writer of its text from the figures.
struct DemoResultsWriter {
    const char* pszExtensions;
    const char* pszFormat;
    std::string (*pfnWrite)(const DemoRunFigures& figures);
};

// The writer that takes the path: by the extension after its last '.' in the file's own name, else JSON.
const DemoResultsWriter& DemoResultsWriterOf(const char* pszPath);
// Its index in the table (what the switch parser tells paths apart by).
int32_t DemoResultsWriterIndexOf(const char* pszPath);
// Tells the switch parser which writer takes a path. Called at start-up, before the switches are read.
void DemoResultsWritersInstall(void);

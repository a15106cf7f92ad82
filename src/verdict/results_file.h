// The results file (/R): written from the figures of a run at its end, or with "aborted" at an early end.
// SPDX-License-Identifier: MIT
#pragma once
#include <string>
#include "verdict/run_figures.h"

// Writes the results file from the figures. Returns false (and says so) on failure.
bool DemoWriteResults(const DemoRunFigures& figures);
// Writes every results file /R names (JSON, JUnit XML, HTML by the extension) from the same figures,
// each as DemoWriteWholeFile does; a file that cannot be written is said. Returns false when one failed.
bool DemoWriteAllResultsFiles(const DemoRunFigures& figures);
// Writes text to the path through a temporary file beside it, renamed over the path, so that a reader
// sees the old file or the new one, never a part. Returns false (the temporary file removed) on failure.
bool DemoWriteWholeFile(const char* pszPath, const std::string& text);
// Process exit handler (registered after DemoCloseFiles): an end before the results were written
// writes them with the verdict "aborted".
void DemoResultsAtExit(void);
// The normal end without /X: writes the results file when /R names one.
void DemoResultsAtQuit(void);

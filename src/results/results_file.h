// The results file (/R): written from the figures of a run at its start, with every progress line, at
// its end, or with "aborted" at an early end.
// SPDX-License-Identifier: MIT
#pragma once
#include <string>
#include "pattern/run_figures.h"

// The moments a run's results are written at.
enum class DemoResultsMoment {
    kRunning,   // the start of an unattended run and every progress line: verdict "running"
    kEnd,       // the end: the judged figures
    kAborted,   // an early end: figures marked "aborted"
};

// The one place the results of a run are written, at each of its moments; every results writer hooks
// in here. Does nothing without /R. For kRunning sets the verdict "running" (the reasons so far kept).
// Returns false (and says so) when a file could not be written.
bool DemoResultsAt(DemoResultsMoment moment, DemoRunFigures* pFigures);
// Writes the results file from the figures. Returns false (and says so) on failure.
bool DemoWriteResults(const DemoRunFigures& figures);
// Writes every results file /R names (JSON, JUnit XML, HTML by the extension) from the same figures,
// each as DemoWriteWholeFile does; a file that cannot be written is said. Returns false when one failed.
bool DemoWriteAllResultsFiles(const DemoRunFigures& figures);
// Writes text to the path through a temporary file beside it (created anew, never through a link; a
// stale one of ours removed first), flushed to the disk and renamed over the path, the folder flushed
// after, so that a reader sees the old file or the new one, never a part, also after a power cut.
// Returns false (the temporary file removed) on failure.
bool DemoWriteWholeFile(const char* pszPath, const std::string& text);
// The start of every run, as soon as the switches are read: opens the folder of each results file once
// (every later write goes to that folder, whatever its path names by then) and replaces each file by one
// that says "running" for this run, so that no older verdict survives a kill at any later moment. False
// (and said) when a file could not be written.
bool DemoResultsAtStart(void);
// Process exit handler (registered after DemoCloseFiles): an end before the final results were written
// writes them with the verdict "aborted".
void DemoResultsAtExit(void);
// The normal end without /X: writes the results file when /R names one. False when it could not.
bool DemoResultsAtQuit(void);

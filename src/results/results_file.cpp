// The results file (/R): written from the figures of a run at its start, with every progress line, at
// its end, or with "aborted" at an early end.
// SPDX-License-Identifier: MIT
#include "results/results_file.h"
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include "core/never_destroyed.h"
#include "core/options.h"
#include "core/output.h"
#include "judge/verdict.h"
#include "platform/osa.h"
#include "results/results_writers.h"

namespace {

constexpr size_t kNameMax = 255;   // the longest file name (one path component) the file systems take

std::atomic<int32_t> s_bResultsFinal{0};   // the end's or an early end's results were written
// One write at a time: the exit handler of another thread may write while the run writes its progress.
DemoNeverDestroyed<std::mutex> s_writeLock;

}  // namespace

std::string DemoTempPathFor(const char* pszPath) {
    const std::filesystem::path path(pszPath);
    std::string name = path.filename().string();
    // "<name>.tmp" where it fits the longest file name; a long name gives up its last characters.
    if (name.size() + 4 > kNameMax) name.resize(kNameMax - 4);
    return (path.parent_path() / (name + ".tmp")).string();
}

bool DemoWriteWholeFile(const char* pszPath, const std::string& text) {
    return OsaFileWriteWhole(pszPath, DemoTempPathFor(pszPath).c_str(), text.data(), text.size()) == kOsaWriteDone;
}

bool DemoWriteAllResultsFiles(const DemoRunFigures& figures) {
    bool bAllDone = true;
    for (const char* pszPath : g_Options.szResultsFiles) {
        if (pszPath[0] == '\0') continue;
        const bool bDone = DemoWriteWholeFile(pszPath, DemoResultsWriterOf(pszPath).pfnWrite(figures));
        if (!bDone) DemoPrint("Error: Could not write results file %s\n", pszPath);
        bAllDone = bAllDone && bDone;
    }
    return bAllDone;
}

bool DemoWriteResults(const DemoRunFigures& figures) {
    std::lock_guard<std::mutex> guard(s_writeLock.value);
    return DemoWriteAllResultsFiles(figures);
}

bool DemoResultsAt(DemoResultsMoment moment, DemoRunFigures* pFigures) {
    if (g_Options.szResultsFiles[0][0] == '\0') return true;
    if (moment == DemoResultsMoment::kRunning) {
        // The reasons so far stay: a reader sees what would fail the run if it ended now.
        pFigures->pszVerdict = "running";
    } else {
        s_bResultsFinal.store(1);
    }
    return DemoWriteResults(*pFigures);
}

void DemoResultsAtExit(void) {
    if (g_Options.szResultsFiles[0][0] == '\0' || s_bResultsFinal.load() != 0) return;
    DemoRunFigures figures;
    DemoVerdictCollect(&figures, false);
    DemoVerdictMarkAborted(&figures, "the program ended early");
    DemoResultsAt(DemoResultsMoment::kAborted, &figures);
}

bool DemoResultsAtQuit(void) {
    // After the exit question ended the process elsewhere the exit handler writes "aborted".
    if (g_Options.szResultsFiles[0][0] == '\0' || g_bQuit.load() != 0) return true;
    DemoRunFigures figures;
    DemoVerdictCollect(&figures, true);
    return DemoResultsAt(DemoResultsMoment::kEnd, &figures);
}

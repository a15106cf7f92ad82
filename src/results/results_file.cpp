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
#include "core/results_path.h"
#include "judge/verdict.h"
#include "measure/collect.h"
#include "platform/osa.h"
#include "results/results_writers.h"

namespace {

std::atomic<int32_t> s_bResultsFinal{0};   // the end's or an early end's results were written
// The folder of each results file, opened once when the run starts, as its handle plus one (0: not
// opened, the path is used). Written before any other thread starts, read under s_writeLock afterwards.
int32_t s_resultsFolders[kResultsFilesMax] = {};
// One write at a time: the exit handler of another thread may write while the run writes its progress.
DemoNeverDestroyed<std::mutex> s_writeLock;

}  // namespace

bool DemoWriteWholeFile(const char* pszPath, const std::string& text) {
    return OsaFileWriteWhole(pszPath, DemoTempPathFor(pszPath).c_str(), text.data(), text.size()) == kOsaWriteDone;
}

// The results file of slot nSlot through the folder opened at the start, or by its path.
bool DemoWriteResultsFile(int32_t nSlot, const char* pszPath, const std::string& text) {
    const int32_t hFolder = s_resultsFolders[nSlot] - 1;
    if (hFolder < 0) return DemoWriteWholeFile(pszPath, text);
    const std::filesystem::path path(pszPath);
    const std::string temp = std::filesystem::path(DemoTempPathFor(pszPath)).filename().string();
    return OsaFileWriteWholeIn(hFolder, path.filename().string().c_str(), temp.c_str(), text.data(), text.size()) ==
           kOsaWriteDone;
}

bool DemoWriteAllResultsFiles(const DemoRunFigures& figures) {
    bool bAllDone = true;
    for (int32_t nSlot = 0; nSlot < kResultsFilesMax; ++nSlot) {
        const char* pszPath = g_Options.szResultsFiles[nSlot];
        if (pszPath[0] == '\0') continue;
        const bool bDone = DemoWriteResultsFile(nSlot, pszPath, DemoResultsWriterOf(pszPath).pfnWrite(figures));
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

bool DemoResultsAtStart(void) {
    if (g_Options.szResultsFiles[0][0] == '\0') return true;
    for (int32_t nSlot = 0; nSlot < kResultsFilesMax; ++nSlot) {
        const char* pszPath = g_Options.szResultsFiles[nSlot];
        if (pszPath[0] == '\0' || s_resultsFolders[nSlot] != 0) continue;
        std::filesystem::path folder = std::filesystem::path(pszPath).parent_path();
        if (folder.empty()) folder = ".";
        s_resultsFolders[nSlot] = OsaFolderOpen(folder.string().c_str()) + 1;
    }
    DemoRunFigures figures;
    DemoRunCollectAtStart(&figures);
    return DemoResultsAt(DemoResultsMoment::kRunning, &figures);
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

// The results file (/R): written from the figures of a run at its end, or with "aborted" at an early end.
// SPDX-License-Identifier: MIT
#include "verdict/results_file.h"
#include <atomic>
#include <cstdio>
#include <filesystem>
#include "core/options.h"
#include "core/output.h"
#include "core/switches.h"
#include "verdict/results_html.h"
#include "verdict/results_json.h"
#include "verdict/results_junit.h"
#include "verdict/verdict.h"

namespace {

std::atomic<int32_t> s_bResultsWritten{0};

}  // namespace

bool DemoWriteWholeFile(const char* pszPath, const std::string& text) {
    const std::string tempPath = std::string(pszPath) + ".tmp";
    FILE* pFile = std::fopen(tempPath.c_str(), "wb");
    bool bDone = pFile != nullptr;
    if (pFile != nullptr) {
        bDone = std::fwrite(text.data(), 1, text.size(), pFile) == text.size();
        bDone = std::fclose(pFile) == 0 && bDone;
    }
    if (bDone) {
        // Replaces the file in one step, also on Windows, where a plain rename refuses an existing target.
        std::error_code error;
        std::filesystem::rename(tempPath, pszPath, error);
        bDone = !error;
    }
    if (!bDone) std::remove(tempPath.c_str());
    return bDone;
}

bool DemoWriteAllResultsFiles(const DemoRunFigures& figures) {
    bool bAllDone = true;
    for (const char* pszPath : {g_Options.szResultsFile, g_Options.szMoreResultsFiles[0], g_Options.szMoreResultsFiles[1]}) {
        if (pszPath[0] == '\0') continue;
        std::string text;
        switch (DemoResultsFormatOf(pszPath)) {
        case ResultsFormat::kJunit: text = DemoResultsJunit(figures); break;
        case ResultsFormat::kHtml: text = DemoResultsHtml(figures); break;
        default: text = DemoResultsJson(figures); break;
        }
        const bool bDone = DemoWriteWholeFile(pszPath, text);
        if (!bDone) DemoPrint("Error: Could not write results file %s\n", pszPath);
        bAllDone = bAllDone && bDone;
    }
    return bAllDone;
}

bool DemoWriteResults(const DemoRunFigures& figures) {
    s_bResultsWritten.store(1);
    return DemoWriteAllResultsFiles(figures);
}

void DemoResultsAtExit(void) {
    if (g_Options.szResultsFile[0] == '\0' || s_bResultsWritten.load() != 0) return;
    DemoRunFigures figures;
    DemoVerdictCollect(&figures, false);
    DemoVerdictMarkAborted(&figures, "the program ended early");
    DemoWriteResults(figures);
}

void DemoResultsAtQuit(void) {
    // After the exit question ended the process elsewhere the exit handler writes "aborted".
    if (g_Options.szResultsFile[0] == '\0' || g_bQuit.load() != 0) return;
    DemoRunFigures figures;
    DemoVerdictCollect(&figures, true);
    DemoWriteResults(figures);
}

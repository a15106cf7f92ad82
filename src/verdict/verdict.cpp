// The verdict of a run: its figures gathered at one moment and judged.
// SPDX-License-Identifier: MIT
#include "verdict/verdict.h"
#include <string>
#include "core/options.h"
#include "verdict/baseline.h"
#include "verdict/line_watch.h"
#include "verdict/results_file.h"
#include "verdict/run_timeline.h"
#include "verdict/run_watch.h"
#include "verdict/summary.h"

const DemoPatternTest* g_pPatternTest = &kGammaPatternTest;

void DemoVerdictCollect(DemoRunFigures* pFigures, bool bWaitLocks) {
    DemoRunFigures& f = *pFigures;
    f = DemoRunFigures{};
    f.pszTest = g_pPatternTest->pszName;
    f.bTestOn = g_pPatternTest->pfnIsOn();
    const int32_t nCountersMoved = DemoBaselineGrowth(pFigures);
    // No buffer came in: not receiving, whatever the counters. Buffers came in: the counters tell, or
    // nobody can tell when they could not be read.
    f.bReceiving = g_pPatternTest->pfnDataSeen() != 0 ? nCountersMoved : 0;
    g_pPatternTest->pfnCollect(pFigures, bWaitLocks);
    DemoLineWatchCollect(pFigures);
    DemoRunWatchCollect(pFigures);
    DemoReportCollect(pFigures);
    DemoVerdictJudge(pFigures);
}

void DemoVerdictJudge(DemoRunFigures* pFigures) {
    DemoRunFigures& f = *pFigures;
    f.reasons.clear();
    if (f.bTestOn == 0) {
        f.pszVerdict = "none";
        f.reasons.emplace_back(std::string("the ") + g_pPatternTest->pszName + " test is not running");
        return;
    }
    auto add = [&f](const char* pszWhat, unsigned long long nCount) {
        f.reasons.push_back(std::to_string(nCount) + " " + pszWhat);
    };
    if (f.nFramesChecked == 0) f.reasons.emplace_back("no frames checked");
    if (f.nSecondsNoFrames > 0) add("seconds with no frames checked", f.nSecondsNoFrames);
    g_pPatternTest->pfnReasons(f, &f.reasons);
    if (f.nFrameRefNotRising > 0) add("frame reference ids did not rise", f.nFrameRefNotRising);
    if (f.nFramesLost > 0) add("frames lost", f.nFramesLost);
    if (f.nRxOverruns > 0) add("receive overruns", f.nRxOverruns);
    if (f.nTxUnderruns > 0) add("transmit underruns", f.nTxUnderruns);
    DemoLineWatchReasons(f, &f.reasons);
    if (f.nErrorLines > 0) add("ERROR lines", f.nErrorLines);
    if (f.nCounterReadsFailed > 0) add("DMA counter reads failed", f.nCounterReadsFailed);
    if (f.bReceiving == 0) f.reasons.emplace_back("the hardware was not receiving");
    f.pszVerdict = f.reasons.empty() ? "pass" : "fail";
}

void DemoVerdictMarkAborted(DemoRunFigures* pFigures, const char* pszWhy) {
    pFigures->pszVerdict = "aborted";
    pFigures->reasons.assign(1, pszWhy);
}

int DemoVerdictAbort(const char* pszWhy) {
    DemoRunFigures figures;
    DemoVerdictCollect(&figures, true);
    DemoVerdictMarkAborted(&figures, pszWhy);
    DemoPrintSummary(figures);
    if (g_Options.szResultsFile[0] != '\0') DemoWriteResults(figures);
    return 1;
}

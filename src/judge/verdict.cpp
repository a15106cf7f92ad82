// The verdict of a run: its figures gathered at one moment and judged.
// SPDX-License-Identifier: MIT
#include "judge/verdict.h"
#include <cstddef>
#include <cstring>
#include <string>
#include "measure/collect.h"
#include "measure/line_watch.h"

void DemoVerdictCollect(DemoRunFigures* pFigures, bool bWaitLocks) {
    DemoRunCollect(pFigures, bWaitLocks);
    DemoVerdictJudge(pFigures);
}

void DemoVerdictJudge(DemoRunFigures* pFigures) {
    DemoRunFigures& f = *pFigures;
    f.reasons.clear();
    if (f.bTestOn == 0) {
        f.pszVerdict = "none";
        f.reasons.emplace_back(std::string("the ") + f.pTest->pszName + " test is not running");
        return;
    }
    auto add = [&f](const char* pszWhat, unsigned long long nCount) {
        f.reasons.push_back(std::to_string(nCount) + " " + pszWhat);
    };
    if (f.nFramesChecked == 0) f.reasons.emplace_back("no frames checked");
    if (f.nSecondsNoFrames > 0) add("seconds with no frames checked", f.nSecondsNoFrames);
    f.pTest->pfnReasons(f, &f.reasons);
    if (f.nFrameRefNotRising > 0) add("frame reference ids did not rise", f.nFrameRefNotRising);
    // Frames lost with no overrun to explain them were dropped by the board; idle fill with no underrun
    // was sent by it: those are the line's. With their overrun or underrun they are the host's.
    if (f.nFramesLost > 0 && f.nRxOverruns == 0) add("frames lost", f.nFramesLost);
    if (f.nIdleFrames > 0 && f.nTxUnderruns == 0) add("idle frames received", f.nIdleFrames);
    DemoVerdictHostReasons(&f);
    const size_t nHostAt = f.reasons.size();   // with a failure, the host's events are named here
    DemoLineWatchReasons(f, &f.reasons);
    if (f.nErrorLines > 0) add("ERROR lines", f.nErrorLines);
    if (f.nCounterReadsFailed > 0) add("DMA counter reads failed", f.nCounterReadsFailed);
    if (f.bReceiving == 0) f.reasons.emplace_back("the hardware was not receiving");
    if (!f.reasons.empty()) {
        // The host's events go with a failure too, so that none is left out.
        f.reasons.insert(f.reasons.begin() + static_cast<std::ptrdiff_t>(nHostAt), f.hostReasons.begin(),
                         f.hostReasons.end());
        f.pszVerdict = "fail";
        return;
    }
    if (!f.hostReasons.empty()) {
        f.reasons = f.hostReasons;
        f.pszVerdict = "invalid";
        return;
    }
    f.pszVerdict = "pass";
}

void DemoVerdictHostReasons(DemoRunFigures* pFigures) {
    DemoRunFigures& f = *pFigures;
    f.hostReasons.clear();
    auto add = [&f](const char* pszWhat, unsigned long long nCount) {
        f.hostReasons.push_back(std::to_string(nCount) + " " + pszWhat);
    };
    if (f.nRxOverruns > 0) add("receive overruns", f.nRxOverruns);
    if (f.nFramesLost > 0 && f.nRxOverruns > 0) add("frames lost in them", f.nFramesLost);
    if (f.nTxUnderruns > 0) add("transmit underruns", f.nTxUnderruns);
    if (f.nIdleFrames > 0 && f.nTxUnderruns > 0) add("idle frames sent in them", f.nIdleFrames);
    if (f.nRecordQueueFull > 0) add("times the receive file queue was full", f.nRecordQueueFull);
    if (f.nRecordDropped > 0) add("buffers not recorded", f.nRecordDropped);
}

int DemoVerdictExitStatus(const DemoRunFigures& figures) {
    if (std::strcmp(figures.pszVerdict, "pass") == 0) return 0;
    if (std::strcmp(figures.pszVerdict, "invalid") == 0) return 3;
    return 2;
}

void DemoVerdictMarkAborted(DemoRunFigures* pFigures, const char* pszWhy) {
    pFigures->pszVerdict = "aborted";
    pFigures->reasons.assign(1, pszWhy);
}

// The verdict of a run: its figures gathered at one moment and judged.
// SPDX-License-Identifier: MIT
#include "judge/verdict.h"
#include <cstring>
#include <string>
#include <utility>
#include "measure/collect.h"
#include "measure/line_watch.h"

namespace {

// The host's events: overruns and underruns and what they explain, a receive file that could not keep up.
void DemoHostFindings(const DemoRunFigures& f, std::vector<DemoFinding>* pFindings) {
    auto add = [pFindings](DemoFindingKind kind, uint64_t nCount) {
        if (nCount > 0) DemoFindingAdd(pFindings, kind, -1, -1, nCount);
    };
    add(DemoFindingKind::kRxOverruns, f.nRxOverruns);
    add(DemoFindingKind::kFramesLostInOverruns, DemoFramesLostInOverruns(f));
    add(DemoFindingKind::kTxUnderruns, f.nTxUnderruns);
    add(DemoFindingKind::kIdleSentInUnderruns, f.nTxUnderruns > 0 ? f.nIdleFrames : 0);
    add(DemoFindingKind::kRecordQueueFull, f.nRecordQueueFull);
    add(DemoFindingKind::kRecordWriteFailed, f.nRecordWriteFailed);
    add(DemoFindingKind::kBuffersNotRecorded, f.nRecordDropped);
}

}  // namespace

uint64_t DemoFramesLostInOverruns(const DemoRunFigures& f) {
    const uint64_t nMost = static_cast<uint64_t>(f.nRxOverruns) * f.nRxRingFrames;
    return f.nFramesLost < nMost ? f.nFramesLost : nMost;
}

void DemoVerdictCollect(DemoRunFigures* pFigures, bool bWaitLocks) {
    DemoRunCollect(pFigures, bWaitLocks);
    DemoVerdictJudge(pFigures);
}

void DemoVerdictFindings(const DemoRunFigures& f, std::vector<DemoFinding>* pFindings) {
    std::vector<DemoFinding>& findings = *pFindings;
    findings.clear();
    auto add = [&findings](DemoFindingKind kind, uint64_t nCount) {
        if (nCount > 0) DemoFindingAdd(&findings, kind, -1, -1, nCount);
    };
    if (!f.setupFailure.empty()) DemoFindingAdd(&findings, DemoFindingKind::kSetupFailed, -1, -1, 0, f.setupFailure);
    if (f.bTestOn == 0) DemoFindingAdd(&findings, DemoFindingKind::kTestOff, -1, -1, 0, f.pTest->pszName);
    if (f.nFramesChecked == 0) DemoFindingAdd(&findings, DemoFindingKind::kNoFrames, -1, -1, 0);
    add(DemoFindingKind::kSecondsNoFrames, f.nSecondsNoFrames);
    f.pTest->pfnFindings(f, &findings);
    add(DemoFindingKind::kFrameRefNotRising, f.nFrameRefNotRising);
    // Frames lost with no overrun to explain them were dropped by the board; idle fill with no underrun
    // was sent by it: those are the line's. With their overrun or underrun they are the host's, as far
    // as the overruns go: each loses at most what the receive ring holds.
    add(DemoFindingKind::kFramesLost, f.nRxOverruns == 0 ? f.nFramesLost : 0);
    if (f.nRxOverruns > 0 && f.nFramesLost > DemoFramesLostInOverruns(f)) {
        DemoFindingAdd(&findings, DemoFindingKind::kFramesLostBeyondRing, -1, -1,
                       f.nFramesLost - DemoFramesLostInOverruns(f), std::to_string(f.nRxRingFrames));
    }
    add(DemoFindingKind::kIdleReceived, f.nTxUnderruns == 0 ? f.nIdleFrames : 0);
    DemoHostFindings(f, &findings);
    DemoLineWatchFindings(f, &findings);
    add(DemoFindingKind::kErrorLines, f.nErrorLines);
    add(DemoFindingKind::kEventCallsFailed, f.nEventCallsFailed);
    add(DemoFindingKind::kCounterReadsFailed, f.nCounterReadsFailed);
    if (f.bReceiving == 0) DemoFindingAdd(&findings, DemoFindingKind::kNotReceiving, -1, -1, 0);
    DemoFindingsSort(pFindings);
}

const char* DemoVerdictOf(const std::vector<DemoFinding>& findings) {
    if (!findings.empty() && DemoFindingRuleOf(findings.front().kind).pszVerdict != nullptr) {
        return DemoFindingRuleOf(findings.front().kind).pszVerdict;
    }
    bool bFellBehind = false;
    for (const DemoFinding& finding : findings) {
        if (finding.culprit == DemoCulprit::kBoard || finding.culprit == DemoCulprit::kLine) return "fail";
        bFellBehind = true;
    }
    return bFellBehind ? "invalid" : "pass";
}

void DemoVerdictJudge(DemoRunFigures* pFigures) {
    DemoVerdictFindings(*pFigures, &pFigures->findings);
    pFigures->pszVerdict = DemoVerdictOf(pFigures->findings);
    pFigures->reasons = DemoFindingsReasons(pFigures->findings);
}

int DemoVerdictExitStatus(const DemoRunFigures& figures) {
    if (std::strcmp(figures.pszVerdict, "pass") == 0) return 0;
    if (std::strcmp(figures.pszVerdict, "invalid") == 0) return 3;
    return 2;
}

void DemoVerdictMarkAborted(DemoRunFigures* pFigures, const char* pszWhy) {
    std::vector<DemoFinding> findings;
    DemoFindingAdd(&findings, DemoFindingKind::kAborted, -1, -1, 0, pszWhy);
    for (DemoFinding& finding : pFigures->findings) findings.push_back(std::move(finding));
    pFigures->findings = std::move(findings);
    pFigures->pszVerdict = DemoVerdictOf(pFigures->findings);
    pFigures->reasons = DemoFindingsReasons(pFigures->findings);
}

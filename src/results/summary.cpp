// The summary of a run: its figures and verdict as lines on the console and in the log.
// SPDX-License-Identifier: MIT
#include "results/summary.h"
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include "burst/pattern_test.h"
#include "core/output.h"
#include "judge/verdict.h"

namespace {

// What the line watch saw, and under /X the once-a-second checks.
void DemoPrintWatchSummary(const DemoRunFigures& f) {
    DemoPrint("  Line events           : %llu\n", static_cast<unsigned long long>(f.nLineEvents));
    DemoPrint("  Burst error events    : %llu\n", static_cast<unsigned long long>(f.nBurstErrorEvents));
    // A run without a set time ends its watch lines here, since the figures below come from checks
    // made under /X only.
    if (f.nSecondsAsked == 0) return;
    DemoPrint("  Seconds without frames: %llu\n", static_cast<unsigned long long>(f.nSecondsNoFrames));
    char szLine[160];
    // nLen is the length of the line so far; each following call writes from there, over the
    // terminating zero of the one before.
    int nLen = std::snprintf(szLine, sizeof(szLine), "  Layer 1 not up per Li :");
    for (int32_t nLi = 0; nLi < kLiCount; ++nLi) {
        // A poll that could not be read counts like one that found layer 1 down: 3 down and 2
        // unread show as 5.
        nLen += std::snprintf(szLine + nLen, sizeof(szLine) - static_cast<size_t>(nLen), " %llu",
                              static_cast<unsigned long long>(f.layer1Down[nLi] + f.layer1Unread[nLi]));
    }
    DemoPrint("%s (of %llu polls)\n", szLine, static_cast<unsigned long long>(f.nLayer1Polls));
}

}  // namespace

// Prints the figures in a fixed order and ends with exactly one verdict line. The figures need
// their pattern test and verdict set, as both are used without a check.
void DemoPrintSummary(const DemoRunFigures& f) {
    DemoPrint("Summary of the %s test:\n", f.pszTest);
    DemoPrint("  Seconds run           : %.1f\n", f.dSeconds);
    DemoPrint("  Frames checked        : %llu\n", static_cast<unsigned long long>(f.nFramesChecked));
    // The running pattern test prints its own lines here, between the common ones.
    f.pTest->pfnSummary(f);
    DemoPrint("  Frame ids not rising  : %llu\n", static_cast<unsigned long long>(f.nFrameRefNotRising));
    DemoPrint("  Frames lost           : %llu\n", static_cast<unsigned long long>(f.nFramesLost));
    DemoPrint("  Receive overruns      : %u\n", f.nRxOverruns);
    DemoPrint("  Transmit underruns    : %u\n", f.nTxUnderruns);
    DemoPrint("  Idle frames received  : %llu\n", static_cast<unsigned long long>(f.nIdleFrames));
    DemoPrint("  Buffers not recorded  : %llu\n", static_cast<unsigned long long>(f.nRecordDropped));
    DemoPrint("  Scheduling            : %s (%s)\n", f.pszScheduling, f.schedulingWhy.c_str());
    DemoPrintWatchSummary(f);
    DemoPrint("  ERROR lines           : %llu\n", static_cast<unsigned long long>(f.nErrorLines));
    DemoPrint("  Counter reads failed  : %u\n", f.nCounterReadsFailed);
    // Three states: above 0 is yes, 0 is no, and a negative value means it is not known.
    DemoPrint("  Hardware receiving    : %s\n", f.bReceiving > 0 ? "yes" : f.bReceiving == 0 ? "no" : "unknown");
    if (std::strcmp(f.pszVerdict, "pass") == 0) {
        DemoPrint("Verdict: PASS\n");
        return;
    }
    std::string reasons;
    // Two reasons "a" and "b" become "a; b"; without reasons the text stays empty.
    for (const std::string& reason : f.reasons) reasons += (reasons.empty() ? "" : "; ") + reason;
    if (std::strcmp(f.pszVerdict, "fail") == 0) {
        DemoPrint("Verdict: FAIL: %s\n", reasons.c_str());
    } else if (std::strcmp(f.pszVerdict, "invalid") == 0 && !f.findings.empty() &&
               f.findings.front().culprit == DemoCulprit::kSetup) {
        // The first finding decides the wording: when it is put down to the setup, the line must
        // not blame the host, as the next branch does for every other INVALID.
        DemoPrint("Verdict: INVALID: %s\n", reasons.c_str());
    } else if (std::strcmp(f.pszVerdict, "invalid") == 0) {
        DemoPrint("Verdict: INVALID: the host fell behind: %s\n", reasons.c_str());
    } else if (std::strcmp(f.pszVerdict, "aborted") == 0) {
        DemoPrint("Verdict: ABORTED: %s\n", reasons.c_str());
    } else {
        // Takes every remaining word, so a verdict of "running" is shown as NONE as well.
        DemoPrint("Verdict: NONE: %s\n", reasons.c_str());
    }
}

// Collects the figures anew at each call, so the lines show the state at that moment and not a
// stored summary. The key itself is not used.
void DemoCmdSummary(char) {
    DemoRunFigures figures;
    DemoVerdictCollect(&figures, true);
    DemoPrintSummary(figures);
}

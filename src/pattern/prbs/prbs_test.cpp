// The PRBS test's table (/P with /X, and 'x'): its hooks in the data path, in the unattended run and in
// the results.
// SPDX-License-Identifier: MIT
#include <cinttypes>
#include <cstdio>
#include "burst/receiver.h"
#include "burst/sender.h"
#include "core/lock.h"
#include "core/markup.h"
#include "core/options.h"
#include "core/output.h"
#include "devices/devices.h"
#include "pattern/pattern_tests.h"
#include "pattern/prbs/prbs_commands.h"
#include "pattern/prbs/prbs_figures.h"
#include "pattern/prbs/prbs_highway.h"
#include "pattern/run_figures.h"

namespace {

// Returns the fill's own answer, so false tells the caller that the PRBS test did not fill this
// buffer.
bool DemoPrbsFill(BurstSenderState*, uint8_t* pBuffer, int32_t cbLength) { return DemoPrbsSenderFill(pBuffer, cbLength); }

void DemoPrbsStepCheck(int32_t nSourceId, BurstReceiverState*, const uint8_t* pBuffer, int32_t cbLength,
                       uint64_t nFramesLost) {
    DemoPrbsReceiverCheck(nSourceId, pBuffer, cbLength, nFramesLost);
}

// The sender starts before the device, so that no transmit event goes unanswered.
void DemoPrbsRunStart(void) {
    // The receiver has to come first, since DemoPrbsStartTest refuses while it is not running.
    DemoReceiverStart();
    // A test that is already checking is left as it is, with the pattern it was started with, even
    // if the options name another.
    if (g_PrbsTest.nChecking.load() == 0) DemoPrbsStartTest(g_Options.nPrbsPattern);
    DemoBurstDeviceEnable();
}

void DemoPrbsRunClear(void) {
    DemoPrbsClear();
    DemoPatternCleared();
}

// Goes by the checking side alone: a sender still filling does not count as a test that is on. The
// field is atomic, so no lock is taken.
int32_t DemoPrbsRunIsOn(void) { return g_PrbsTest.nChecking.load() != 0 ? 1 : 0; }

// The checker's lock is held only while a buffer is checked, never across a question: no wait limit.
int32_t DemoPrbsRunDataSeen(void) {
    DemoGuard guard(g_PrbsTest.lock);
    return g_PrbsTest.checker.nFrames > 0 ? 1 : 0;
}

uint64_t DemoPrbsRunFramesChecked(void) {
    DemoGuard guard(g_PrbsTest.lock);
    return g_PrbsTest.checker.nFrames;
}

// The initialiser goes by position, so it has to follow the member order of G821Figures.
void DemoPrbsLiSeconds(const PrbsLiFigures& li, G821Figures* pSeconds) {
    *pSeconds = G821Figures{li.nSeconds, li.nAvailable, li.nUnavailable, li.nEs, li.nSes, li.nEfs, 0};
}

// Reads the figures once for all Lis, so their seconds belong to one reading. pPerLi must have
// room for kLiCount entries.
void DemoPrbsRunSecond(G821Figures* pPerLi) {
    const PrbsFigures figures = DemoPrbsFigures();
    for (int32_t nLi = 0; nLi < kLiCount; ++nLi) DemoPrbsLiSeconds(figures.li[nLi], &pPerLi[nLi]);
}

void DemoPrbsRunCollect(DemoRunFigures* pFigures, bool bWaitLocks) {
    // The gamma counters too, for the results file's gamma member.
    kGammaPatternTest.pfnCollect(pFigures, bWaitLocks);
    // This comes after the gamma collect on purpose: the fields assigned from here on must end up
    // with the PRBS values, whatever was in them before.
    pFigures->prbs = DemoPrbsFigures();
    pFigures->nFramesChecked = pFigures->prbs.nFrames;
    // Set to zero first because the loop below adds each Li's bit errors to it.
    pFigures->nPatternErrors = 0;
    for (int32_t nLi = 0; nLi < kLiCount; ++nLi) {
        const PrbsLiFigures& li = pFigures->prbs.li[nLi];
        pFigures->nPatternErrors += li.nBitErrors;
        DemoPrbsLiSeconds(li, &pFigures->liSeconds[nLi]);
    }
    // The idle fill the PRBS checker passed over (the gamma checker is off).
    DemoGuard guard(g_PrbsTest.lock);
    // Added, not assigned, so a count already in the figures is kept. It is read after the PRBS
    // figures, so it can include buffers checked since.
    pFigures->nIdleFrames += g_PrbsTest.checker.nIdleFrames;
}

void DemoPrbsRunFindings(const DemoRunFigures& figures, std::vector<DemoFinding>* pFindings) {
    DemoPrbsFindings(figures.prbs, pFindings);
}

// Names the pattern from the collected figures, not from the running test, so the label still fits
// after an abort: "PRBS 2^15-1 (O.151)".
std::string DemoPrbsRunLabel(const DemoRunFigures& figures) {
    return std::string("PRBS ") + DemoPrbsPatternName(figures.prbs.nPattern);
}

// The pattern, then two lines per Li.
void DemoPrbsRunSummary(const DemoRunFigures& f) {
    const PrbsFigures& figures = f.prbs;
    // Pattern 0 means there are no PRBS figures, and the summary then prints nothing.
    if (figures.nPattern == 0) return;
    DemoPrint("  PRBS pattern          : %s\n", DemoPatternName(figures.nPattern));
    const PrbsPatternDef* pDef = DemoPrbsPatternDef(figures.nPattern);
    // A code without a row in the table is treated as one stream per Li, which leaves out the
    // worst timeslot.
    const bool bPerTimeslot = pDef != nullptr && pDef->bPerTimeslot != 0;
    for (int32_t nLi = 0; nLi < kLiCount; ++nLi) {
        const PrbsLiFigures& li = figures.li[nLi];
        char szBer[32];
        DemoFormatBer(szBer, sizeof(szBer), li.nBitErrors, li.nBits);
        DemoPrint("  PRBS Li[%d]            : %s bits %" PRIu64 " errors %" PRIu64 " BER %s ES %" PRIu64 " SES %" PRIu64
                  " sync losses %" PRIu64 "\n",
                  nLi, li.bSync ? "SYNC   " : "NO SYNC", li.nBits, li.nBitErrors, szBer, li.nEs, li.nSes,
                  li.nSyncLosses);
        // Stays empty for a pattern per Li. For one per timeslot it carries its own trailing
        // space, as in "worst TS05 ", so the seconds text can follow directly in both cases.
        char szWorst[24] = "";
        if (bPerTimeslot) std::snprintf(szWorst, sizeof(szWorst), "worst TS%.2d ", li.nWorstTs);
        DemoPrint("  PRBS Li[%d] seconds    : %s%s\n", nLi, szWorst, DemoPrbsSecondsText(li).c_str());
    }
}

// The gamma members go first, then the PRBS member with a comma after it, so the caller has to
// write another member next for the JSON to be valid.
void DemoPrbsRunJson(const DemoRunFigures& figures, std::string* pJson) {
    kGammaPatternTest.pfnJson(figures, pJson);
    *pJson += "  " + DemoPrbsJson(figures.prbs) + ",\n";
}

// Appends to both strings and clears neither: the sentence goes to the note, the table with one
// row per Li to the part.
void DemoPrbsRunHtml(const DemoRunFigures& f, std::string* pNote, std::string* pPart) {
    *pNote += " The PRBS test counts its errors per Li: see the table below.";
    std::string& html = *pPart;
    html += "<table>\n";
    for (int32_t li = 0; li < kLiCount; ++li) {
        const PrbsLiFigures& p = f.prbs.li[li];
        const std::string value = std::string(p.bSync != 0 ? "sync" : "no sync") + ", bits " + std::to_string(p.nBits) +
                                  ", bit errors " + std::to_string(p.nBitErrors) + ", sync losses " +
                                  std::to_string(p.nSyncLosses);
        html += "<tr><th>Li " + std::to_string(li) + "</th><td>" + DemoMarkupText(value) + "</td></tr>\n";
    }
    html += "</table>\n";
}

// One condition is enough. A Li without any bits is a fault too, as its zero errors would
// otherwise look like a pass; so is one that is in sync again with no bit errors but one sync
// loss.
bool DemoPrbsRunLiFault(const DemoRunFigures& f, int32_t nLi) {
    const PrbsLiFigures& li = f.prbs.li[nLi];
    return li.bSync == 0 || li.nBits == 0 || li.nBitErrors > 0 || li.nSyncLosses > 0;
}

// 'a' stopped the sender and the receiver: the test is over ('X' says so, and 'x' starts anew).
void DemoPrbsAbort(void) {
    // With this at 0 DemoPrbsRunIsOn reports the test as off and DemoPrbsRunStart would start it
    // anew. The counters are not touched, so the figures can still be read.
    g_PrbsTest.nChecking.store(0);
    g_PrbsTest.nSending.store(0);
}

}  // namespace

// The hooks are matched by position with the members of DemoPatternTest. Several share a
// signature, such as the abort, start and clear hooks, so a swapped pair would compile without a
// word. DemoPrbsRunDataSeen stands twice because it answers two of the questions, and the null
// leaves one hook unset.
const DemoPatternTest kPrbsPatternTest = {
    "PRBS",
    DemoPrbsFill,
    DemoPrbsStepCheck,
    nullptr,
    DemoPrbsAbort,
    DemoPrbsRunStart,
    DemoPrbsRunClear,
    DemoPrbsRunIsOn,
    DemoPrbsRunDataSeen,
    DemoPrbsRunDataSeen,
    DemoPrbsRunFramesChecked,
    DemoPrbsRunSecond,
    DemoPrbsRunCollect,
    DemoPrbsRunFindings,
    DemoPrbsRunLabel,
    DemoPrbsRunSummary,
    DemoPrbsRunJson,
    DemoPrbsRunHtml,
    DemoPrbsRunLiFault,
};

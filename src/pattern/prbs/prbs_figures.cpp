// PRBS test figures per Li, taken from the checker at one moment, and the verdict's findings from them.
// SPDX-License-Identifier: MIT
#include "pattern/prbs/prbs_figures.h"
#include <cinttypes>
#include <cstdio>
#include "pattern/prbs/prbs.h"
#include "pattern/prbs/prbs_highway.h"
#include "core/lock.h"
#include "core/markup.h"

namespace {

// More unavailable seconds, then more SES, then more ES.
bool DemoWorseSeconds(const PrbsLiFigures& a, const PrbsLiFigures& b) {
    // An earlier criterion decides alone: 2 unavailable seconds with no SES are worse than 1 with
    // 9 SES. Equal figures are not worse, so the first of several equal streams keeps its place.
    if (a.nUnavailable != b.nUnavailable) return a.nUnavailable > b.nUnavailable;
    if (a.nSes != b.nSes) return a.nSes > b.nSes;
    return a.nEs > b.nEs;
}

// A stream's G.821 seconds into the figures of the stream or of its Li.
void DemoSetSeconds(PrbsLiFigures* pFigures, const G821Figures& seconds) {
    // The values replace those already there and are not added, because the seconds of a Li are
    // those of a single stream.
    pFigures->nSeconds = seconds.nSeconds;
    pFigures->nAvailable = seconds.nAvailable;
    pFigures->nUnavailable = seconds.nUnavailable;
    pFigures->nEs = seconds.nEs;
    pFigures->nSes = seconds.nSes;
    pFigures->nEfs = seconds.nEfs;
}

}  // namespace

PrbsLiFigures DemoPrbsStreamFigures(const PrbsChecker& checker, int32_t nStream) {
    const PrbsStream& stream = checker.streams[nStream];
    PrbsLiFigures figures{};
    figures.bSync = stream.bInSync;
    figures.nBits = stream.nBits;
    figures.nBitErrors = stream.nBitErrors;
    figures.nSyncLosses = stream.nSyncLosses;
    DemoSetSeconds(&figures, DemoPrbsStreamSeconds(checker, nStream));
    figures.nWorstTs = -1;
    // The inserted count comes from the live test record, not from the checker passed in, which
    // may be a copy. Relaxed order is enough for a plain counter that guards no other data.
    figures.nInserted = g_PrbsTest.inserted[nStream].load(std::memory_order_relaxed);
    return figures;
}

PrbsFigures DemoPrbsFigures(void) {
    PrbsFigures figures{};
    // The lock is held until the return, so that settling, pattern, frame count and every stream
    // belong to the same moment. DemoPrbsStreamFigures takes no lock of its own.
    DemoGuard guard(g_PrbsTest.lock);
    PrbsChecker& checker = g_PrbsTest.checker;
    DemoPrbsSettle(&checker);
    figures.nPattern = checker.nPattern;
    figures.nFrames = checker.nFrames;
    bool bSeen[kLiCount] = {};
    for (PrbsLiFigures& li : figures.li) {
        // Sync starts as true once a pattern was started, and any stream out of sync pulls it down
        // in the loop below; without a pattern it stays 0.
        li.bSync = checker.nPattern != 0 ? 1 : 0;
        li.nWorstTs = -1;
    }
    for (int32_t s = checker.nFirstStream; s < checker.nEndStream; ++s) {
        const PrbsLiFigures stream = DemoPrbsStreamFigures(checker, s);
        // With a pattern per Li the stream number is the Li itself; with one per timeslot, stream
        // 13 belongs to Li 5 (13 % 8), timeslot 1 (13 / 8).
        const int32_t nLi = s % kLiCount;
        PrbsLiFigures& li = figures.li[nLi];
        // The first stream of a Li is taken unconditionally: a clean one is not worse than the
        // zeros the Li starts with, and its measured seconds and timeslot would otherwise be lost.
        if (!bSeen[nLi] || DemoWorseSeconds(stream, li)) {
            DemoSetSeconds(&li, DemoPrbsStreamSeconds(checker, s));
            if (checker.nStreams > kLiCount) li.nWorstTs = s / kLiCount;
        }
        bSeen[nLi] = true;
        if (stream.bSync == 0) li.bSync = 0;
        li.nBits += stream.nBits;
        li.nBitErrors += stream.nBitErrors;
        li.nInserted += stream.nInserted;
        // The largest count is kept, not the sum: one disturbance that throws 31 timeslots of a Li
        // out of sync once each shows as 1 loss, not 31.
        if (stream.nSyncLosses > li.nSyncLosses) li.nSyncLosses = stream.nSyncLosses;
    }
    return figures;
}

std::string DemoPrbsSecondsText(const PrbsLiFigures& figures) {
    return DemoG821Text(figures.nSeconds, figures.nAvailable, figures.nUnavailable, figures.nEs, figures.nSes,
                        figures.nEfs) +
           " inserted " + std::to_string(figures.nInserted);
}
void DemoPrbsFindings(const PrbsFigures& figures, std::vector<DemoFinding>* pFindings) {
    for (int32_t nLi = 0; nLi < kLiCount; ++nLi) {
        const PrbsLiFigures& li = figures.li[nLi];
        // A Li that never synced has no bit errors to show: it fails all the same.
        if (li.bSync == 0 || li.nBits == 0) DemoFindingAdd(pFindings, DemoFindingKind::kPrbsNoSync, nLi, -1, 0);
        // The findings are independent, so one Li can add several. For a test that never ran, each
        // Li adds the missing sync and nothing else.
        if (li.nBitErrors != 0) DemoFindingAdd(pFindings, DemoFindingKind::kPrbsBitErrors, nLi, -1, li.nBitErrors);
        if (li.nSyncLosses != 0) DemoFindingAdd(pFindings, DemoFindingKind::kPrbsSyncLosses, nLi, -1, li.nSyncLosses);
    }
}

void DemoFormatBer(char* szBer, size_t cbBer, uint64_t nErrors, uint64_t nBits) {
    // Without bits the ratio would divide by zero. With them, 3 errors in 2000000 bits show as
    // 1.50e-06.
    if (nBits == 0) {
        std::snprintf(szBer, cbBer, "-");
    } else {
        std::snprintf(szBer, cbBer, "%.2e", static_cast<double>(nErrors) / static_cast<double>(nBits));
    }
}

std::string DemoPrbsJson(const PrbsFigures& figures) {
    // The patterns with a number keep it; the others go by their name.
    const char* pszAnswer = DemoPrbsPatternAnswer(figures.nPattern);
    const PrbsPatternDef* pDef = DemoPrbsPatternDef(figures.nPattern);
    // A code without a definition is treated as a pattern per Li, so the worst timeslot is left
    // out.
    const bool bPerTimeslot = pDef != nullptr && pDef->bPerTimeslot != 0;
    // For code 15 the decimal text equals the answer "15", which goes in bare as a JSON number;
    // any other answer goes in as a JSON string.
    const std::string pattern = std::to_string(figures.nPattern) == pszAnswer ? pszAnswer : DemoJsonString(pszAnswer);
    std::string json = "\"prbs\": {\"pattern\": " + pattern + ", \"pattern_name\": " +
                       DemoJsonString(DemoPrbsPatternName(figures.nPattern)) + ", \"per_li\": [";
    for (int32_t nLi = 0; nLi < kLiCount; ++nLi) {
        const PrbsLiFigures& li = figures.li[nLi];
        char szBer[40];
        // JSON has no NaN, so a ratio without bits is written as null. Otherwise 17 significant
        // digits let a reader recover the same double.
        if (li.nBits == 0) {
            std::snprintf(szBer, sizeof(szBer), "null");
        } else {
            std::snprintf(szBer, sizeof(szBer), "%.17g", static_cast<double>(li.nBitErrors) / static_cast<double>(li.nBits));
        }
        char szWorst[40] = "";
        // The text brings its own leading comma, so that it can be left empty without breaking the
        // object it ends.
        if (bPerTimeslot) std::snprintf(szWorst, sizeof(szWorst), ", \"worst_ts\": %d", li.nWorstTs);
        // The buffer must hold the keys, ten counters of up to 20 digits each and three ratios. A
        // longer item would be cut by snprintf and leave broken JSON, so new fields need the size
        // checked again.
        char szItem[640];
        std::snprintf(szItem, sizeof(szItem),
                      "%s{\"sync\": %s, \"bits\": %" PRIu64 ", \"bit_errors\": %" PRIu64 ", \"ber\": %s, \"es\": %" PRIu64
                      ", \"ses\": %" PRIu64 ", \"sync_losses\": %" PRIu64 ", \"seconds\": %" PRIu64
                      ", \"available\": %" PRIu64 ", \"unavailable\": %" PRIu64 ", \"efs\": %" PRIu64
                      ", \"es_percent\": %.17g, \"ses_percent\": %.17g, \"inserted\": %" PRIu64 "%s}",
                      nLi == 0 ? "" : ", ", li.bSync ? "true" : "false", li.nBits, li.nBitErrors, szBer, li.nEs,
                      li.nSes, li.nSyncLosses, li.nSeconds, li.nAvailable, li.nUnavailable, li.nEfs,
                      DemoG821Percent(li.nEs, li.nAvailable), DemoG821Percent(li.nSes, li.nAvailable), li.nInserted,
                      szWorst);
        json += szItem;
    }
    // This closes the array and the "prbs" object but adds no outer braces: the result is a member
    // for the caller to place inside an object.
    return json + "]}";
}

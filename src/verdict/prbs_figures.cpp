// PRBS test figures per Li, taken from the checker at one moment, and the verdict's reasons from them.
// SPDX-License-Identifier: MIT
#include "verdict/prbs_figures.h"
#include <cinttypes>
#include <cstdio>
#include "burst/prbs.h"
#include "burst/prbs_highway.h"
#include "core/lock.h"

namespace {

// More unavailable seconds, then more SES, then more ES.
bool DemoWorseSeconds(const PrbsLiFigures& a, const PrbsLiFigures& b) {
    if (a.nUnavailable != b.nUnavailable) return a.nUnavailable > b.nUnavailable;
    if (a.nSes != b.nSes) return a.nSes > b.nSes;
    return a.nEs > b.nEs;
}

// A stream's G.821 seconds into the figures of the stream or of its Li.
void DemoSetSeconds(PrbsLiFigures* pFigures, const G821Figures& seconds) {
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
    figures.nInserted = g_PrbsTest.inserted[nStream].load(std::memory_order_relaxed);
    return figures;
}

PrbsFigures DemoPrbsFigures(void) {
    PrbsFigures figures{};
    DemoGuard guard(g_PrbsTest.lock);
    PrbsChecker& checker = g_PrbsTest.checker;
    DemoPrbsSettle(&checker);
    figures.nPattern = checker.nPattern;
    figures.nFrames = checker.nFrames;
    bool bSeen[kLiCount] = {};
    for (PrbsLiFigures& li : figures.li) {
        li.bSync = checker.nPattern != 0 ? 1 : 0;
        li.nWorstTs = -1;
    }
    for (int32_t s = checker.nFirstStream; s < checker.nEndStream; ++s) {
        const PrbsLiFigures stream = DemoPrbsStreamFigures(checker, s);
        const int32_t nLi = s % kLiCount;
        PrbsLiFigures& li = figures.li[nLi];
        if (!bSeen[nLi] || DemoWorseSeconds(stream, li)) {
            DemoSetSeconds(&li, DemoPrbsStreamSeconds(checker, s));
            if (checker.nStreams > kLiCount) li.nWorstTs = s / kLiCount;
        }
        bSeen[nLi] = true;
        if (stream.bSync == 0) li.bSync = 0;
        li.nBits += stream.nBits;
        li.nBitErrors += stream.nBitErrors;
        li.nInserted += stream.nInserted;
        if (stream.nSyncLosses > li.nSyncLosses) li.nSyncLosses = stream.nSyncLosses;
    }
    return figures;
}

std::string DemoG821Text(uint64_t nSeconds, uint64_t nAvailable, uint64_t nUnavailable, uint64_t nEs, uint64_t nSes,
                         uint64_t nEfs) {
    char szText[200];
    std::snprintf(szText, sizeof(szText),
                  "seconds %" PRIu64 " available %" PRIu64 " unavailable %" PRIu64 " EFS %" PRIu64 " %%ES %.2f %%SES %.2f",
                  nSeconds, nAvailable, nUnavailable, nEfs, DemoG821Percent(nEs, nAvailable), DemoG821Percent(nSes, nAvailable));
    return szText;
}

std::string DemoPrbsSecondsText(const PrbsLiFigures& figures) {
    return DemoG821Text(figures.nSeconds, figures.nAvailable, figures.nUnavailable, figures.nEs, figures.nSes,
                        figures.nEfs) +
           " inserted " + std::to_string(figures.nInserted);
}
void DemoPrbsReasons(const PrbsFigures& figures, std::vector<std::string>* pReasons) {
    for (int32_t nLi = 0; nLi < kLiCount; ++nLi) {
        const PrbsLiFigures& li = figures.li[nLi];
        char szReason[128];
        // A Li that never synced has no bit errors to show: it fails all the same.
        if (li.bSync == 0 || li.nBits == 0) {
            std::snprintf(szReason, sizeof(szReason), "PRBS Li %d not in pattern sync", nLi);
            pReasons->emplace_back(szReason);
        }
        if (li.nBitErrors != 0) {
            std::snprintf(szReason, sizeof(szReason), "%" PRIu64 " PRBS bit errors on Li %d", li.nBitErrors, nLi);
            pReasons->emplace_back(szReason);
        }
        if (li.nSyncLosses != 0) {
            std::snprintf(szReason, sizeof(szReason), "%" PRIu64 " PRBS sync losses on Li %d", li.nSyncLosses, nLi);
            pReasons->emplace_back(szReason);
        }
    }
}

void DemoFormatBer(char* szBer, size_t cbBer, uint64_t nErrors, uint64_t nBits) {
    if (nBits == 0) {
        std::snprintf(szBer, cbBer, "-");
    } else {
        std::snprintf(szBer, cbBer, "%.2e", static_cast<double>(nErrors) / static_cast<double>(nBits));
    }
}

// Error performance in seconds as ITU-T G.821 counts it: available and unavailable time, errored,
// severely errored and error-free seconds, for one stream second by second.
// SPDX-License-Identifier: MIT
#include "pattern/g821.h"
#include <cinttypes>
#include <cstdio>

namespace {

constexpr double kPercent = 100.0;

// A run held back while available is all SES; it stays available.
void DemoG821KeepAvailableRun(G821Counter* pCounter) {
    // Each held second counts in all three, since an SES is an ES too. With nothing held this
    // changes nothing.
    pCounter->nAvailable += pCounter->nRun;
    pCounter->nEs += pCounter->nRun;
    pCounter->nSes += pCounter->nRun;
    pCounter->nRun = 0;
}

// A run held back while unavailable has no SES; it stays unavailable.
void DemoG821KeepUnavailableRun(G821Counter* pCounter) {
    pCounter->nUnavailable += pCounter->nRun;
    pCounter->nRun = 0;
    // The errored seconds are dropped, not added to ES, because ES counts available time only.
    pCounter->nRunErrored = 0;
}

}  // namespace

// At most one run is held back at a time, and what nRun counts depends on the state; each change
// of state therefore leaves it at 0.
void DemoG821AddSecond(G821Counter* pCounter, bool bErrored, bool bSevere) {
    if (pCounter->bUnavailable == 0) {
        if (!bSevere) {
            // The run ended short of ten, so it is settled before this second is counted. Three
            // severe seconds and then an errored one give 4 available, 4 ES and 3 SES.
            DemoG821KeepAvailableRun(pCounter);
            ++pCounter->nAvailable;
            if (bErrored) ++pCounter->nEs;
            return;
        }
        // Up to nine severe seconds wait here uncounted. The tenth moves all ten to unavailable
        // time, and none of them reaches ES or SES.
        if (++pCounter->nRun < kG821StateSeconds) return;
        pCounter->nUnavailable += pCounter->nRun;
        pCounter->nRun = 0;
        pCounter->bUnavailable = 1;
        return;
    }
    if (bSevere) {
        // A severe second breaks the recovery: four good seconds and then this one add 5
        // unavailable seconds, and the count to ten starts again.
        DemoG821KeepUnavailableRun(pCounter);
        ++pCounter->nUnavailable;
        return;
    }
    ++pCounter->nRun;
    if (bErrored) ++pCounter->nRunErrored;
    if (pCounter->nRun < kG821StateSeconds) return;
    // Ten seconds without an SES bring availability back, counted from the first of them. With two
    // of the ten errored, available grows by 10, ES by 2 and SES not at all.
    pCounter->nAvailable += pCounter->nRun;
    pCounter->nEs += pCounter->nRunErrored;
    pCounter->nRun = 0;
    pCounter->nRunErrored = 0;
    pCounter->bUnavailable = 0;
}

G821Figures DemoG821Figures(const G821Counter& counter) {
    // Settled on a copy, so the counter keeps its held run and figures can be taken in the middle
    // of one without changing how it ends.
    G821Counter settled = counter;
    if (settled.bUnavailable == 0) {
        DemoG821KeepAvailableRun(&settled);
    } else {
        DemoG821KeepUnavailableRun(&settled);
    }
    G821Figures figures{};
    figures.nAvailable = settled.nAvailable;
    figures.nUnavailable = settled.nUnavailable;
    figures.nSeconds = settled.nAvailable + settled.nUnavailable;
    figures.nEs = settled.nEs;
    figures.nSes = settled.nSes;
    // Cannot go below zero: every second added to ES is added to available as well.
    figures.nEfs = settled.nAvailable - settled.nEs;
    figures.bUnavailable = settled.bUnavailable;
    return figures;
}

double DemoG821Percent(uint64_t nPart, uint64_t nAvailable) {
    if (nAvailable == 0) return 0.0;
    return kPercent * static_cast<double>(nPart) / static_cast<double>(nAvailable);
}

// ES and SES appear only as percentages, of the available seconds rather than of all seconds.
std::string DemoG821Text(uint64_t nSeconds, uint64_t nAvailable, uint64_t nUnavailable, uint64_t nEs, uint64_t nSes,
                         uint64_t nEfs) {
    char szText[200];
    std::snprintf(szText, sizeof(szText),
                  "seconds %" PRIu64 " available %" PRIu64 " unavailable %" PRIu64 " EFS %" PRIu64 " %%ES %.2f %%SES %.2f",
                  nSeconds, nAvailable, nUnavailable, nEfs, DemoG821Percent(nEs, nAvailable), DemoG821Percent(nSes, nAvailable));
    return szText;
}

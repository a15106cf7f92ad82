// PRBS test figures per Li, taken from the checker at one moment, and the verdict's findings from them.
// SPDX-License-Identifier: MIT
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>
#include "burst/frame.h"
#include "core/findings.h"
#include "pattern/g821.h"

struct PrbsChecker;

// The figures of one stream, or of one Li. Seconds as G.821 counts them, as if the measurement ended
// now; ES, SES and EFS in available time. A Li of pattern 11: bits and errors summed over its positions,
// the seconds those of its worst position (most unavailable seconds, then SES, then ES; not sums) and the
// sync losses the most of any one position.
struct PrbsLiFigures {
    int32_t bSync;   // every stream of the Li in sync
    uint64_t nBits;
    uint64_t nBitErrors;
    uint64_t nEs;
    uint64_t nSes;
    uint64_t nSyncLosses;
    uint64_t nSeconds;      // seconds measured: from the stream's first sync on
    uint64_t nAvailable;
    uint64_t nUnavailable;
    uint64_t nEfs;
    int32_t nWorstTs;       // pattern 11: the timeslot of the worst position; -1 otherwise
    uint64_t nInserted;     // bit errors the test put into the stream ('y', 'Y')
};
struct PrbsFigures {
    int32_t nPattern;   // 0: the test never ran
    uint64_t nFrames;
    PrbsLiFigures li[kLiCount];
};
// Under the checker's lock: one stream's figures (counters settled by the caller).
PrbsLiFigures DemoPrbsStreamFigures(const PrbsChecker& checker, int32_t nStream);
PrbsFigures DemoPrbsFigures(void);
// The findings (none: PASS): a Li not in sync or without bits checked, bit errors, sync losses.
void DemoPrbsFindings(const PrbsFigures& figures, std::vector<DemoFinding>* pFindings);
// A bit error ratio as the lines show it ("1.00e-03"), "-" without bits.
void DemoFormatBer(char* szBer, size_t cbBer, uint64_t nErrors, uint64_t nBits);
// The second line of a stream or Li: "seconds 10 available 10 unavailable 0 EFS 9 %ES 10.00 %SES 0.00
// inserted 1", without the newline.
std::string DemoPrbsSecondsText(const PrbsLiFigures& figures);
// The results file's PRBS member: "prbs": {"pattern": 15, "per_li": [8 objects]}.
std::string DemoPrbsJson(const PrbsFigures& figures);

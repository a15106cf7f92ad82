// PRBS test commands: start and stop, the results, the clear and the inserted bit errors.
// SPDX-License-Identifier: MIT
#include "pattern/prbs/prbs_commands.h"
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include "pattern/prbs/prbs_highway.h"
#include "core/lock.h"
#include "core/numbers.h"
#include "core/options.h"
#include "core/output.h"
#include "core/prompt.h"
#include "pattern/prbs/prbs_figures.h"

namespace {

// Runs the pattern test from the console: one key toggles it, others print or clear the results
// and order bit errors. The commands leave the pattern work to the sender and the receiver and
// reach them through the shared g_PrbsTest record, whose atomics carry the running state and the
// error requests, while the checker's counters are read under the record's lock. Results outlive a
// stop, because stopping does not touch the checker; the next start resets them.
constexpr int32_t kMsPerSecond = 1000;
constexpr int32_t kRateExpMin = 3;
constexpr int32_t kRateExpMax = 9;

void DemoPrintStreamLines(const char* pszLabel, const PrbsLiFigures& figures) {
    char szBer[32];
    DemoFormatBer(szBer, sizeof(szBer), figures.nBitErrors, figures.nBits);
    DemoPrint("%s: %s bits %" PRIu64 " errors %" PRIu64 " BER %s ES %" PRIu64 " SES %" PRIu64 " sync losses %" PRIu64 "\n",
              pszLabel, figures.bSync ? "SYNC   " : "NO SYNC", figures.nBits, figures.nBitErrors, szBer, figures.nEs,
              figures.nSes, figures.nSyncLosses);
    // The empty string padded to the label's width, plus two spaces, puts the second line under
    // the sync state: "Li[3]" gives 5 + 2 = 7 columns, the length of "Li[3]: ".
    DemoPrint("%*s  %s\n", static_cast<int>(std::strlen(pszLabel)), "", DemoPrbsSecondsText(figures).c_str());
}

bool DemoStreamClean(const PrbsLiFigures& figures) {
    // A stream with inserted errors is not clean even if the checker counted none, so its line is
    // still printed and the two counts can be compared.
    return figures.bSync != 0 && figures.nBitErrors == 0 && figures.nSyncLosses == 0 && figures.nSes == 0 &&
           figures.nUnavailable == 0 && figures.nInserted == 0;
}

// The pattern an answer names: a name ("QRSS", "1in8") or a number ("15", "0x0F").
int32_t DemoPatternFromAnswer(const char* pszAnswer) {
    while (*pszAnswer == ' ' || *pszAnswer == '\t') ++pszAnswer;
    std::string text = pszAnswer;
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
    // Names go first; only text that names no pattern is read as a number.
    const int32_t nNamed = DemoPrbsPatternFromAnswer(text.c_str());
    if (nNamed != 0) return nNamed;
    const int32_t nNumber = DemoReadSigned(text.c_str());
    const PrbsPatternDef* pDef = DemoPrbsPatternDef(nNumber);
    // A number counts only if the pattern's own answer is that number in decimal: 15 matches "15",
    // while a pattern answered by name cannot be reached through its numeric code. 0 means no
    // pattern.
    return pDef != nullptr && std::strcmp(pDef->pszAnswer, std::to_string(nNumber).c_str()) == 0 ? nNumber : 0;
}

}  // namespace

void DemoCmdPrbs(char) {
    if (g_PrbsTest.nChecking.load() != 0 || g_PrbsTest.nSending.load() != 0) {
        // The check is switched off before the sender stops, so that what the line carries after
        // the pattern ends is not counted as errors.
        g_PrbsTest.nChecking.store(0);
        DemoPrbsStopSender();
        DemoPrint("PRBS test Hwy[%d] stopped; 'X' shows its results\n", 0);
        return;
    }
    const int32_t nDefault = g_Options.nPrbsPattern != 0 ? g_Options.nPrbsPattern : kPrbsPattern15;
    DemoPrint("PRBS pattern: %s [%s]: ", DemoPrbsPromptList().c_str(), DemoPrbsPatternAnswer(nDefault));
    DemoAnswer answer;
    if (!DemoReadAnswer(&answer)) return;
    // An empty answer takes the default shown in the prompt without passing through the parser.
    const int32_t nPattern = answer.szText[0] == '\0' ? nDefault : DemoPatternFromAnswer(answer.szText);
    if (nPattern == 0) {
        DemoPrint("Invalid PRBS pattern %s: enter %s\n", answer.szText, DemoPrbsAnswerList().c_str());
        return;
    }
    DemoPrbsStartTest(nPattern);
}

void DemoCmdPrbsResults(char) {
    PrbsChecker checker;
    int64_t nClearedMs = 0;
    {
        // Settling writes to the checker, so it needs the lock, and it must come before the copy
        // or the clean frames still pending would be missing from the bits. Printing then works on
        // the copy, and the receive thread does not wait for the console.
        DemoGuard guard(g_PrbsTest.lock);
        DemoPrbsSettle(&g_PrbsTest.checker);
        checker = g_PrbsTest.checker;
        nClearedMs = g_PrbsTest.nClearedMs;
    }
    if (checker.nPattern == 0) {
        DemoPrint("PRBS test has not run. Start it with 'x'.\n");
        return;
    }
    const double dSinceClear = static_cast<double>(DemoSteadyMs() - nClearedMs) / kMsPerSecond;
    DemoPrint("PRBS test Hwy[%d] %s %s: %" PRIu64 " frames checked (%.3f s), %.1f s since cleared\n", 0,
              DemoPatternName(checker.nPattern), g_PrbsTest.nChecking.load() != 0 ? "running" : "stopped",
              checker.nFrames, static_cast<double>(checker.nFrames) / kPrbsFramesPerSecond, dSinceClear);
    char szLabel[32];
    // A pattern per Li has one stream for each Li and prints them all; a pattern per timeslot
    // prints just the positions with something to report and counts the rest.
    if (checker.nStreams == kLiCount) {
        for (int32_t nLi = 0; nLi < kLiCount; ++nLi) {
            std::snprintf(szLabel, sizeof(szLabel), "Li[%d]", nLi);
            DemoPrintStreamLines(szLabel, DemoPrbsStreamFigures(checker, nLi));
        }
        return;
    }
    int32_t nClean = 0;
    for (int32_t nPos = checker.nFirstStream; nPos < checker.nEndStream; ++nPos) {
        const PrbsLiFigures figures = DemoPrbsStreamFigures(checker, nPos);
        if (DemoStreamClean(figures)) {
            ++nClean;
            continue;
        }
        // The position is Li + 8 x timeslot, so position 13 prints as Li[5] TS01.
        std::snprintf(szLabel, sizeof(szLabel), "Li[%d] TS%.2d", nPos % kLiCount, nPos / kLiCount);
        DemoPrintStreamLines(szLabel, figures);
    }
    DemoPrint("%d of %d timeslots in sync without errors\n", nClean, checker.nEndStream - checker.nFirstStream);
}

void DemoPrbsClear(void) {
    DemoPrbsClearCounters();
    DemoPrint("PRBS test Hwy[%d] results are now reset to zero\n", 0);
}

void DemoCmdPrbsClear(char) { DemoPrbsClear(); }

void DemoCmdPrbsInsert(char) {
    if (g_PrbsTest.nSending.load() == 0) {
        DemoPrint("PRBS test is not running. Start it with 'x'.\n");
        return;
    }
    // This is a flag, not a count: two requests before the next buffer is filled still give one
    // bit error.
    g_PrbsTest.bInsertError.store(1);
    DemoPrint("PRBS test Hwy[%d] one bit error goes into the next buffer sent\n", 0);
}

void DemoCmdPrbsErrorRate(char) {
    if (g_PrbsTest.nSending.load() == 0) {
        DemoPrint("PRBS test is not running. Start it with 'x'.\n");
        return;
    }
    DemoPrint("PRBS bit error rate 1e-N, N = 3 to 9, 0 = none [%d]: ", g_PrbsTest.nErrorRateExp.load());
    int32_t nRateExp = g_PrbsTest.nErrorRateExp.load();
    // The current rate is preset as the default; if the read fails, the rate stays as it was.
    if (!DemoReadSignedDefault(&nRateExp)) return;
    // 0 lies outside the range but is let through, since it switches the insertion off.
    if (nRateExp != 0 && (nRateExp < kRateExpMin || nRateExp > kRateExpMax)) {
        DemoPrint("Invalid bit error rate exponent %d: enter 3 to 9, or 0\n", nRateExp);
        return;
    }
    DemoPrbsSetErrorRate(nRateExp);
    if (nRateExp == 0) {
        DemoPrint("PRBS test Hwy[%d] inserts no more bit errors\n", 0);
    } else {
        DemoPrint("PRBS test Hwy[%d] inserts bit errors at a rate of 1e-%d\n", 0, nRateExp);
    }
}

// The results as Prometheus metrics: one family a figure, a state set for the verdict, a sample per Li
// and per finding kind.
// SPDX-License-Identifier: MIT
#include "results/results_prom.h"
#include <chrono>
#include <cstdio>
#include <cstring>
#include "core/findings.h"
#include "core/markup.h"
#include "core/version.h"

namespace {

// Every verdict a results file can hold: the state set has a sample for each, 1 for the run's.
constexpr const char* kVerdicts[] = {"pass", "fail", "invalid", "none", "aborted", "running"};

// What a family's two header lines need. The pointers are kept, not copied, so they must outlive
// the calls; string literals do. Name and help go out as written, without escaping, so neither may
// hold a line break.
struct PromFamily {
    const char* pszName;
    const char* pszType;   // "gauge" or "counter"
    const char* pszHelp;
};

// Call it once per family, directly before its samples: the format allows one HELP and one TYPE
// line per name and wants a family's samples together. Families with labels of their own call it
// and then write their samples themselves.
void DemoPromHeader(const PromFamily& family, std::string* pText) {
    *pText += std::string("# HELP ") + family.pszName + " " + family.pszHelp + "\n# TYPE " + family.pszName + " " +
              family.pszType + "\n";
}

// Fixed notation with three decimals, so 12.3456 becomes "12.346" and a start time of ten digits
// keeps its milliseconds instead of turning into an exponent.
std::string DemoPromNumber(double dValue) {
    char szValue[40];
    std::snprintf(szValue, sizeof(szValue), "%.3f", dValue);
    return szValue;
}

// The labels every sample carries, and the extra one (name="value") when given.
std::string DemoPromLabels(const std::string& board, const char* pszName = nullptr, const std::string& value = "") {
    // The board text arrives as finished label pairs without braces and is not escaped again; only
    // the extra value is escaped here. With board="0",serial="A" and li 3 the result is
    // {board="0",serial="A",li="3"}.
    std::string labels = "{" + board;
    if (pszName != nullptr) labels += std::string(",") + pszName + "=\"" + DemoPromLabelValue(value) + "\"";
    return labels + "}";
}

// One family with one sample.
void DemoPromOne(const PromFamily& family, const std::string& board, const std::string& value, std::string* pText) {
    DemoPromHeader(family, pText);
    *pText += family.pszName + DemoPromLabels(board) + " " + value + "\n";
}

// One family with a sample per Li.
template <typename T>
void DemoPromPerLi(const PromFamily& family, const std::string& board, const T& valueOf, std::string* pText) {
    // valueOf gets each index from 0 to kLiCount - 1 and must return a number std::to_string
    // takes. An Li with the value 0 gets its sample too, so its series is there from the first
    // write.
    DemoPromHeader(family, pText);
    for (int32_t i = 0; i < kLiCount; ++i) {
        *pText += family.pszName + DemoPromLabels(board, "li", std::to_string(i)) + " " +
                  std::to_string(valueOf(i)) + "\n";
    }
}

}  // namespace

// Appends family after family to one string, each header followed at once by its samples. The
// lambdas hold f by reference, which is sound because DemoPromPerLi calls them before it returns.
std::string DemoResultsProm(const DemoRunFigures& f) {
    // Built once and put into every sample, so that all series of a run carry the same identity.
    // The serial is escaped at this point, the number needs no escaping.
    const std::string board = "board=\"" + std::to_string(f.nBoardNumber) + "\",serial=\"" +
                              DemoPromLabelValue(f.serial) + "\"";
    std::string text;
    DemoPromHeader({"vornburst_run_info", "gauge", "The run: its pattern test, the program's version and the host."},
                   &text);
    // Written by hand because it has three more labels, where DemoPromLabels adds at most one. The
    // information is in the labels; the value is a constant 1.
    text += "vornburst_run_info{" + board + ",test=\"" + DemoPromLabelValue(f.pszTest) + "\",version=\"" +
            DemoPromLabelValue(DemoVersion()) + "\",host=\"" + DemoPromLabelValue(f.host) + "\"} 1\n";
    DemoPromHeader({"vornburst_verdict", "gauge", "The run's verdict as a state set: 1 for the verdict, 0 for the others."},
                   &text);
    for (const char* pszVerdict : kVerdicts) {
        // A null verdict, or a word that kVerdicts lacks, matches nothing and leaves every state
        // at 0. For "fail" the samples read 0, 1, 0, 0, 0, 0 in the table's order.
        const bool bIs = f.pszVerdict != nullptr && std::strcmp(f.pszVerdict, pszVerdict) == 0;
        text += "vornburst_verdict" + DemoPromLabels(board, "verdict", pszVerdict) + (bIs ? " 1\n" : " 0\n");
    }
    // The double keeps the fraction of a second, which a cast to whole seconds would drop.
    const double dStart = std::chrono::duration<double>(f.start.time_since_epoch()).count();
    DemoPromOne({"vornburst_run_start_timestamp_seconds", "gauge", "When the run started, in seconds since 1970 (UTC)."},
                board, DemoPromNumber(dStart), &text);
    DemoPromOne({"vornburst_run_seconds", "gauge", "Seconds the run has measured."}, board, DemoPromNumber(f.dSeconds),
                &text);
    DemoPromOne({"vornburst_run_asked_seconds", "gauge", "Seconds the unattended run was asked to run (/X); 0 without it."},
                board, std::to_string(f.nSecondsAsked), &text);
    DemoPromOne({"vornburst_frames_checked_total", "counter", "Frames the pattern test checked."}, board,
                std::to_string(f.nFramesChecked), &text);
    DemoPromPerLi({"vornburst_pattern_errors_total", "counter", "Pattern errors (gamma errors, PRBS bit errors) per Li."},
                  board, [&](int32_t i) { return f.errorsPerLi[i]; }, &text);
    DemoPromPerLi({"vornburst_errored_seconds_total", "counter", "G.821 errored seconds per Li."}, board,
                  [&](int32_t i) { return f.liSeconds[i].nEs; }, &text);
    DemoPromPerLi({"vornburst_severely_errored_seconds_total", "counter", "G.821 severely errored seconds per Li."},
                  board, [&](int32_t i) { return f.liSeconds[i].nSes; }, &text);
    DemoPromPerLi({"vornburst_unavailable_seconds_total", "counter", "G.821 unavailable seconds per Li."}, board,
                  [&](int32_t i) { return f.liSeconds[i].nUnavailable; }, &text);
    DemoPromPerLi({"vornburst_error_free_seconds_total", "counter", "G.821 error-free available seconds per Li."},
                  board, [&](int32_t i) { return f.liSeconds[i].nEfs; }, &text);
    DemoPromOne({"vornburst_frames_lost_total", "counter", "Frames missing between received buffers."}, board,
                std::to_string(f.nFramesLost), &text);
    DemoPromOne({"vornburst_rx_overruns_total", "counter", "Receive DMA overruns."}, board,
                std::to_string(f.nRxOverruns), &text);
    DemoPromOne({"vornburst_tx_underruns_total", "counter", "Transmit DMA underruns."}, board,
                std::to_string(f.nTxUnderruns), &text);
    // A gauge: a later write may count findings of a kind together (more gamma cells than are named).
    DemoPromHeader({"vornburst_findings", "gauge", "Findings of the verdict per kind."}, &text);
    // A kind without findings is written as 0, so a query can tell "none found" from a series that
    // is missing.
    for (int32_t i = 0; i < kFindingKinds; ++i) {
        const DemoFindingRule& rule = DemoFindingRuleOf(static_cast<DemoFindingKind>(i));
        size_t nCount = 0;
        // Count and label both come from the same rule, so they cannot drift apart. The list may
        // be in any order: three findings of one kind spread over it still give 3.
        for (const DemoFinding& finding : f.findings) nCount += finding.kind == rule.kind ? 1 : 0;
        text += "vornburst_findings" + DemoPromLabels(board, "kind", rule.pszName) + " " + std::to_string(nCount) + "\n";
    }
    return text;
}

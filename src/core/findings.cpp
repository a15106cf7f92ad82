// Findings: the one table of finding kinds and the words made from it.
// SPDX-License-Identifier: MIT
#include "core/findings.h"
#include <algorithm>
#include <utility>

namespace {

using K = DemoFindingKind;
using C = DemoCulprit;
using P = DemoFindingPart;
using T = DemoFindingTally;

// In the order of the kinds. The places give the order of the reasons: the run's own, the frames
// checked, the pattern test's, the frame reference, the host's events (named with a failure too), the
// line interfaces', the Burst device's, the driver calls, the counters, the reception.
constexpr DemoFindingRule kFindingRules[] = {
    // A run that could not set the board up tested nothing: invalid, whatever else it saw.
    {K::kSetupFailed, "setup_failed", C::kSetup, P::kHost, T::kNone, 0, "could not test: {detail}", "invalid"},
    {K::kTestOff, "test_off", C::kSetup, P::kHost, T::kNone, 0, "the {detail} test is not running", "none"},
    {K::kAborted, "aborted", C::kSetup, P::kHost, T::kNone, 0, "{detail}", "aborted"},
    {K::kNoFrames, "no_frames", C::kBoard, P::kHost, T::kNone, 1, "no frames checked"},
    {K::kSecondsNoFrames, "seconds_no_frames", C::kBoard, P::kHost, T::kNone, 2, "{n} seconds with no frames checked"},
    {K::kGammaCell, "gamma_errors", C::kLine, P::kLi, T::kPattern, 3, "{n} gamma errors at Li {li} timeslot {ts}"},
    // Counted over the cells: no Li of its own.
    {K::kGammaCells, "gamma_errors_cells", C::kLine, P::kHost, T::kPattern, 3, "{n} gamma errors in {detail} cells"},
    // A fixed mapping fault the per-position counts cannot see: the board's (its highway, its crossings).
    {K::kWiring, "wiring", C::kBoard, P::kLi, T::kNone, 3, "{detail}"},
    {K::kAllOnes, "all_ones", C::kLine, P::kLi, T::kNone, 3, "Li {li} all ones (AIS) for {detail}"},
    {K::kPrbsNoSync, "prbs_no_sync", C::kLine, P::kLi, T::kNone, 3, "PRBS Li {li} not in pattern sync"},
    {K::kPrbsBitErrors, "prbs_bit_errors", C::kLine, P::kLi, T::kPattern, 3, "{n} PRBS bit errors on Li {li}"},
    {K::kPrbsSyncLosses, "prbs_sync_losses", C::kLine, P::kLi, T::kNone, 3, "{n} PRBS sync losses on Li {li}"},
    {K::kFrameRefNotRising, "frame_ref_not_rising", C::kBoard, P::kFrameRef, T::kNone, 4, "{n} frame reference ids did not rise"},
    {K::kFramesLost, "frames_lost", C::kBoard, P::kFrameRef, T::kNone, 5, "{n} frames lost"},
    // An overrun loses at most what the receive ring holds: the rest the board dropped.
    {K::kFramesLostBeyondRing, "frames_lost_beyond_ring", C::kBoard, P::kFrameRef, T::kNone, 5,
     "{n} frames lost beyond what the overruns can explain ({detail} frames a ring)"},
    {K::kIdleReceived, "idle_frames_received", C::kBoard, P::kHost, T::kNone, 6, "{n} idle frames received"},
    {K::kRxOverruns, "rx_overruns", C::kHost, P::kHost, T::kHost, 7, "{n} receive overruns"},
    {K::kFramesLostInOverruns, "frames_lost_in_overruns", C::kHost, P::kHost, T::kNone, 8, "{n} frames lost in them"},
    {K::kTxUnderruns, "tx_underruns", C::kHost, P::kHost, T::kHost, 9, "{n} transmit underruns"},
    {K::kIdleSentInUnderruns, "idle_frames_sent", C::kHost, P::kHost, T::kNone, 10, "{n} idle frames sent in them"},
    {K::kRecordQueueFull, "record_queue_full", C::kHost, P::kHost, T::kNone, 11, "{n} times the receive file queue was full"},
    {K::kRecordWriteFailed, "record_write_failed", C::kHost, P::kHost, T::kNone, 11, "{n} receive file writes failed"},
    {K::kBuffersNotRecorded, "buffers_not_recorded", C::kHost, P::kHost, T::kNone, 12, "{n} buffers not recorded"},
    {K::kLineEvent, "line_event", C::kLine, P::kLiEvent, T::kLine, 13, "Li {li} {detail}"},
    {K::kMoreLineEvents, "more_line_events", C::kLine, P::kLisNamed, T::kLine, 14, "{n} more line events"},
    {K::kLayer1Down, "layer1_down", C::kLine, P::kLiEvent, T::kLine, 15, "Li {li} layer 1 down in {n} of {detail} polls"},
    {K::kLayer1Unread, "layer1_unread", C::kLine, P::kLiEvent, T::kLine, 15, "Li {li} layer 1 status not read in {n} of {detail} polls"},
    {K::kBurstErrors, "burst_error_events", C::kBoard, P::kHost, T::kHost, 16, "{n} Burst error events, the first {detail}"},
    {K::kOtherDeviceEvents, "other_device_events", C::kBoard, P::kHost, T::kLine, 16,
     "{n} events of other devices, the first {detail}"},
    // Failed driver calls and counter reads fail the run as the board's.
    {K::kErrorLines, "error_lines", C::kBoard, P::kDriver, T::kHost, 17, "{n} ERROR lines"},
    // A driver whose waits fail at once (a board unplugged) measures nothing: no PASS.
    {K::kEventCallsFailed, "event_calls_failed", C::kBoard, P::kDriver, T::kHost, 17, "{n} event waits and re-posts failed"},
    {K::kCounterReadsFailed, "counter_reads_failed", C::kBoard, P::kHost, T::kHost, 18, "{n} DMA counter reads failed"},
    {K::kNotReceiving, "not_receiving", C::kBoard, P::kHost, T::kNone, 19, "the hardware was not receiving"},
};
static_assert(sizeof(kFindingRules) / sizeof(kFindingRules[0]) == kFindingKinds, "one row per finding kind");

constexpr bool DemoRulesInKindOrder() {
    for (int32_t i = 0; i < kFindingKinds; ++i) {
        if (static_cast<int32_t>(kFindingRules[i].kind) != i) return false;
    }
    return true;
}
static_assert(DemoRulesInKindOrder(), "the rows in the order of the kinds");

}  // namespace

const DemoFindingRule& DemoFindingRuleOf(DemoFindingKind kind) { return kFindingRules[static_cast<int32_t>(kind)]; }

const char* DemoCulpritName(DemoCulprit culprit) {
    switch (culprit) {
    case DemoCulprit::kBoard: return "board";
    case DemoCulprit::kLine: return "line";
    case DemoCulprit::kHost: return "host";
    default: return "setup";
    }
}

void DemoFindingAdd(std::vector<DemoFinding>* pFindings, DemoFindingKind kind, int32_t nLi, int32_t nTs,
                    uint64_t nCount, std::string detail, std::string first) {
    pFindings->push_back(
        DemoFinding{kind, DemoFindingRuleOf(kind).culprit, nLi, nTs, nCount, std::move(first), std::move(detail)});
}

std::string DemoFindingText(const DemoFinding& finding) {
    // One pass over the wording: a detail that holds braces itself stays as it is.
    const std::string wording = DemoFindingRuleOf(finding.kind).pszWording;
    std::string text;
    size_t nAt = 0;
    while (nAt < wording.size()) {
        const size_t nOpen = wording.find('{', nAt);
        const size_t nClose = nOpen == std::string::npos ? std::string::npos : wording.find('}', nOpen);
        if (nClose == std::string::npos) {
            text += wording.substr(nAt);
            break;
        }
        text += wording.substr(nAt, nOpen - nAt);
        const std::string field = wording.substr(nOpen + 1, nClose - nOpen - 1);
        if (field == "n") {
            text += std::to_string(finding.nCount);
        } else if (field == "li") {
            text += std::to_string(finding.nLi);
        } else if (field == "ts") {
            text += std::to_string(finding.nTs);
        } else {
            text += finding.detail;
        }
        nAt = nClose + 1;
    }
    return text;
}

void DemoFindingsSort(std::vector<DemoFinding>* pFindings) {
    std::stable_sort(pFindings->begin(), pFindings->end(), [](const DemoFinding& a, const DemoFinding& b) {
        return DemoFindingRuleOf(a.kind).nPlace < DemoFindingRuleOf(b.kind).nPlace;
    });
}

size_t DemoFindingsNamed(const std::vector<DemoFinding>& findings) {
    if (!findings.empty() && DemoFindingRuleOf(findings.front().kind).pszVerdict != nullptr) return 1;
    return findings.size();
}

std::vector<std::string> DemoFindingsReasons(const std::vector<DemoFinding>& findings) {
    std::vector<std::string> reasons;
    const size_t nNamed = DemoFindingsNamed(findings);
    for (size_t i = 0; i < nNamed; ++i) reasons.push_back(DemoFindingText(findings[i]));
    return reasons;
}

uint64_t DemoFindingsTally(const std::vector<DemoFinding>& findings, DemoFindingTally tally) {
    uint64_t nSum = 0;
    for (const DemoFinding& finding : findings) {
        if (DemoFindingRuleOf(finding.kind).tally == tally) nSum += finding.nCount;
    }
    return nSum;
}

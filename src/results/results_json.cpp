// The results file's JSON text, written from the figures of a run alone.
// SPDX-License-Identifier: MIT
#include "results/results_json.h"
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include "burst/pattern_test.h"
#include "core/findings.h"
#include "core/version.h"
#include "results/results_text.h"

namespace {

// Builds the JSON by appending to one string from top to bottom, so the order of the appends is
// the order of the members. DemoResultsJson writes the flat members itself and hands the string's
// address to the test's own writer and to the helpers for line events, timeline and findings. Each
// part ends with a comma and a newline, and "receiving" closes the object without one. The figures
// are only read, and their texts go through DemoJsonString before they are appended. The version
// below is written as "version", apart from the program's own "program_version".
constexpr int32_t kResultsVersion = 1;

// pValues must hold at least nCount elements, as nothing here checks it. The comma goes before
// each element but the first: 0, 3, 1 gives [0, 3, 1], and a count of 0 gives [].
template <typename T>
std::string DemoJsonNumbers(const T* pValues, int32_t nCount) {
    std::string json = "[";
    for (int32_t i = 0; i < nCount; ++i) json += (i > 0 ? ", " : "") + std::to_string(pValues[i]);
    return json + "]";
}

// A time that was never set is an empty string and becomes a bare null, so a reader can tell it
// from a quoted time.
std::string DemoJsonTimeOrNull(const std::string& when) { return when.empty() ? "null" : DemoJsonString(when); }

// The line interfaces as the line watch saw them: events (the first named), layer 1 polls per Li, and
// the Burst device's error events.
void DemoJsonWatch(const DemoRunFigures& f, std::string* pJson) {
    // An alias of the caller's string: each += below extends the document being built.
    std::string& json = *pJson;
    // The count is a figure of its own, not the length of the list, so it can be higher than the
    // number of events named.
    json += "  \"line_events\": {\"count\": " + std::to_string(f.nLineEvents) + ", \"named\": [";
    for (size_t i = 0; i < f.lineEvents.size(); ++i) {
        const DemoLineEvent& event = f.lineEvents[i];
        json += std::string(i > 0 ? ", " : "") + "{\"li\": " + std::to_string(event.nLi) +
                ", \"what\": " + DemoJsonString(event.what) + ", \"when\": " + DemoJsonTimeOrNull(event.when) + "}";
    }
    json += "]},\n";
    // Both arrays are indexed by Li: the first number belongs to Li 0, and kLiCount numbers are
    // written even when all are 0.
    json += "  \"layer1\": {\"polls\": " + std::to_string(f.nLayer1Polls) +
            ", \"down_per_li\": " + DemoJsonNumbers(f.layer1Down, kLiCount) +
            ", \"unread_per_li\": " + DemoJsonNumbers(f.layer1Unread, kLiCount) + "},\n";
    json += "  \"burst_error_events\": {\"count\": " + std::to_string(f.nBurstErrorEvents) + ", \"first\": " +
            (f.firstBurstError.empty() ? std::string("null") : DemoJsonString(f.firstBurstError)) +
            ", \"first_when\": " + DemoJsonTimeOrNull(f.firstBurstErrorWhen) + "},\n";
}

// The unattended run's timeline, bin by bin; no bins without /X.
void DemoJsonTimeline(const DemoTimeline& t, std::string* pJson) {
    std::string& json = *pJson;
    json += "  \"timeline\": {\"bin_seconds\": " + std::to_string(t.nBinSeconds) + ", \"seconds\": " +
            std::to_string(t.nSeconds) + ", \"bins\": [";
    // With no bins the loop adds nothing and the member is still written, with "bins": [].
    for (size_t i = 0; i < t.bins.size(); ++i) {
        const DemoTimelineBin& b = t.bins[i];
        // The std::string around the separator is needed: two plain literals cannot be joined with
        // +.
        json += std::string(i > 0 ? ", " : "") + "{\"es\": " + DemoJsonNumbers(b.es, kLiCount) +
                ", \"ses\": " + DemoJsonNumbers(b.ses, kLiCount) + ", \"uas\": " + DemoJsonNumbers(b.uas, kLiCount) +
                ", \"frames_lost\": " + std::to_string(b.nFramesLost) +
                ", \"seconds_no_frames\": " + std::to_string(b.nSecondsNoFrames) +
                ", \"burst_error_events\": " + std::to_string(b.nBurstErrorEvents) +
                ", \"rx_overruns\": " + std::to_string(b.nRxOverruns) +
                ", \"tx_underruns\": " + std::to_string(b.nTxUnderruns) +
                ", \"buffers_not_recorded\": " + std::to_string(b.nRecordDropped) +
                ", \"line_events\": " + std::to_string(b.nLineEvents) +
                ", \"line_events_per_li\": " + DemoJsonNumbers(b.lineEvents, kLiCount) +
                ", \"layer1_down\": " + std::to_string(b.nLayer1Down) + "}";
    }
    json += "]},\n";
}

// Every finding of the verdict, as data: the words of each are in "reasons".
void DemoJsonFindings(const std::vector<DemoFinding>& findings, std::string* pJson) {
    std::string& json = *pJson;
    json += "  \"findings\": [";
    for (size_t i = 0; i < findings.size(); ++i) {
        const DemoFinding& finding = findings[i];
        // The kind is written by its rule's name, not its enum value. Li and ts are written as
        // stored, with no range check, so a reader has to expect numbers that name no Li.
        json += std::string(i > 0 ? ", " : "") + "{\"kind\": " +
                DemoJsonString(DemoFindingRuleOf(finding.kind).pszName) +
                ", \"culprit\": " + DemoJsonString(DemoCulpritName(finding.culprit)) +
                ", \"li\": " + std::to_string(finding.nLi) + ", \"ts\": " + std::to_string(finding.nTs) +
                ", \"count\": " + std::to_string(finding.nCount) + ", \"first\": " + DemoJsonTimeOrNull(finding.first) +
                (finding.detail.empty() ? std::string() : ", \"detail\": " + DemoJsonString(finding.detail)) + "}";
    }
    json += "],\n";
}

}  // namespace

std::string DemoResultsJson(const DemoRunFigures& f) {
    std::string json = "{\n";
    json += "  \"version\": " + std::to_string(kResultsVersion) + ",\n";
    json += "  \"start\": " + DemoJsonString(DemoResultsIsoTime(f.start)) + ",\n";
    json += "  \"end\": " + DemoJsonString(DemoResultsIsoTime(f.end)) + ",\n";
    json += "  \"options\": [";
    for (size_t i = 0; i < f.arguments.size(); ++i) json += (i > 0 ? ", " : "") + DemoJsonString(f.arguments[i]);
    json += "],\n";
    json += "  \"test\": " + DemoJsonString(f.pszTest) + ",\n";
    json += "  \"verdict\": " + DemoJsonString(f.pszVerdict) + ",\n";
    json += "  \"reasons\": [";
    for (size_t i = 0; i < f.reasons.size(); ++i) json += (i > 0 ? ", " : "") + DemoJsonString(f.reasons[i]);
    json += "],\n";
    char szSeconds[32];
    // Three decimals, where std::to_string would give six: 12.5 becomes 12.500.
    std::snprintf(szSeconds, sizeof(szSeconds), "%.3f", f.dSeconds);
    json += "  \"seconds\": " + std::string(szSeconds) + ",\n";
    // The buffer is used again here, which works only because the line above has already copied
    // the first value into json.
    std::snprintf(szSeconds, sizeof(szSeconds), "%.3f", f.dSecondsRun);
    json += "  \"seconds_asked\": " + std::to_string(f.nSecondsAsked) + ",\n";
    json += "  \"seconds_run\": " + std::string(szSeconds) + ",\n";
    json += "  \"frames_checked\": " + std::to_string(f.nFramesChecked) + ",\n";
    // The test writes its own members at this point. What it appends has to be whole members
    // ending in a comma, since "frame_ref" follows directly. pTest is used unchecked, here and for
    // the label below, so it must be set.
    f.pTest->pfnJson(f, &json);
    json += "  \"frame_ref\": {\"not_rising\": " + std::to_string(f.nFrameRefNotRising) +
            ", \"frames_lost\": " + std::to_string(f.nFramesLost) + "},\n";
    json += "  \"dma\": {\"rx_overruns\": " + std::to_string(f.nRxOverruns) +
            ", \"tx_underruns\": " + std::to_string(f.nTxUnderruns) + "},\n";
    json += "  \"error_lines\": " + std::to_string(f.nErrorLines) + ",\n";
    json += "  \"host\": {\"scheduling\": {\"got\": " + DemoJsonString(f.pszScheduling) +
            ", \"reason\": " + DemoJsonString(f.schedulingWhy) + "}, \"idle_frames\": " + std::to_string(f.nIdleFrames) +
            ", \"record_queue_full\": " + std::to_string(f.nRecordQueueFull) +
            ", \"buffers_not_recorded\": " + std::to_string(f.nRecordDropped) + "},\n";
    json += "  \"program_version\": " + DemoJsonString(DemoVersion()) + ",\n";
    json += "  \"board\": " + DemoJsonString(f.board) + ",\n";
    json += "  \"board_number\": " + std::to_string(f.nBoardNumber) + ",\n";
    json += "  \"serial\": " + DemoJsonString(f.serial) + ",\n";
    json += "  \"host_name\": " + DemoJsonString(f.host) + ",\n";
    json += "  \"line\": {\"mode\": " + DemoJsonString(f.liMode) + ", \"framing\": " + DemoJsonString(f.framing) +
            ", \"line_code\": " + DemoJsonString(f.lineCode) + ", \"clock\": " + DemoJsonString(f.clock) + "},\n";
    json += "  \"pattern_label\": " + DemoJsonString(f.pTest->pfnLabel(f)) + ",\n";
    json += "  \"pattern_errors\": " + std::to_string(f.nPatternErrors) + ",\n";
    json += "  \"seconds_no_frames\": " + std::to_string(f.nSecondsNoFrames) + ",\n";
    json += "  \"counter_reads_failed\": " + std::to_string(f.nCounterReadsFailed) + ",\n";
    json += "  \"event_calls_failed\": " + std::to_string(f.nEventCallsFailed) + ",\n";
    // These three append whole members that end in a comma, so a member has to follow the last of
    // them.
    DemoJsonWatch(f, &json);
    DemoJsonTimeline(f.timeline, &json);
    DemoJsonFindings(f.findings, &json);
    // Three states in one number: above 0 is true, 0 is false and below 0 is null, for not known.
    const char* pszReceiving = f.bReceiving > 0 ? "true" : f.bReceiving == 0 ? "false" : "null";
    // The last member, so no comma: one added after it needs a comma here first.
    json += "  \"receiving\": " + std::string(pszReceiving) + "\n";
    json += "}\n";
    return json;
}

// The results file's JSON text, written from the figures of a run alone.
// SPDX-License-Identifier: MIT
#include "results/results_json.h"
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include "burst/pattern_test.h"
#include "results/results_text.h"

namespace {

constexpr int32_t kResultsVersion = 1;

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
    std::snprintf(szSeconds, sizeof(szSeconds), "%.3f", f.dSeconds);
    json += "  \"seconds\": " + std::string(szSeconds) + ",\n";
    std::snprintf(szSeconds, sizeof(szSeconds), "%.3f", f.dSecondsRun);
    json += "  \"seconds_asked\": " + std::to_string(f.nSecondsAsked) + ",\n";
    json += "  \"seconds_run\": " + std::string(szSeconds) + ",\n";
    json += "  \"frames_checked\": " + std::to_string(f.nFramesChecked) + ",\n";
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
    const char* pszReceiving = f.bReceiving > 0 ? "true" : f.bReceiving == 0 ? "false" : "null";
    json += "  \"receiving\": " + std::string(pszReceiving) + "\n";
    json += "}\n";
    return json;
}

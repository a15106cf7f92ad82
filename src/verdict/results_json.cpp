// The results file's JSON text, written from the figures of a run alone.
// SPDX-License-Identifier: MIT
#include "verdict/results_json.h"
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include "burst/g821.h"
#include "core/prbs_patterns.h"
#include "verdict/results_text.h"

namespace {

constexpr int32_t kResultsVersion = 1;

// The length of the well-formed UTF-8 sequence at text[i], or 0 when the byte there starts none.
size_t DemoUtf8Length(const std::string& text, size_t i) {
    const auto byte = [&text](size_t n) { return static_cast<unsigned char>(text[n]); };
    const unsigned char lead = byte(i);
    size_t nLength = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;   // the range of the byte after the lead
    if (lead >= 0xC2 && lead <= 0xDF) {
        nLength = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        nLength = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;   // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        nLength = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;   // nothing above U+10FFFF
    } else {
        return 0;
    }
    if (i + nLength > text.size()) return 0;
    if (byte(i + 1) < low || byte(i + 1) > high) return 0;
    for (size_t n = i + 2; n < i + nLength; ++n) {
        if (byte(n) < 0x80 || byte(n) > 0xBF) return 0;
    }
    return nLength;
}

}  // namespace

std::string DemoJsonString(const std::string& text) {
    std::string out = "\"";
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            char szEscape[8];
            std::snprintf(szEscape, sizeof(szEscape), "\\u%04x", u);
            out += szEscape;
        } else if (u < 0x80) {
            out += c;
        } else if (const size_t nLength = DemoUtf8Length(text, i); nLength > 0) {
            out.append(text, i, nLength);
            i += nLength - 1;
        } else {
            // A byte that is not UTF-8 (a Latin-1 argument) becomes the character of its value.
            char szEscape[8];
            std::snprintf(szEscape, sizeof(szEscape), "\\u%04x", u);
            out += szEscape;
        }
    }
    return out + "\"";
}

namespace {

void DemoJsonArray(std::string* pJson, const int64_t* pValues, int32_t nCount) {
    *pJson += "[";
    for (int32_t i = 0; i < nCount; ++i) {
        if (i > 0) *pJson += ", ";
        *pJson += std::to_string(pValues[i]);
    }
    *pJson += "]";
}

void DemoGammaJson(const DemoRunFigures& figures, std::string* pJson) {
    int64_t positions[kFrameBytes];
    for (int32_t p = 0; p < kFrameBytes; ++p) positions[p] = figures.errorsPerPosition[p];
    *pJson += "  \"gamma\": {\"errors_total\": " + std::to_string(figures.nErrorsTotal) + ", \"errors_per_li\": ";
    DemoJsonArray(pJson, figures.errorsPerLi, kLiCount);
    *pJson += ", \"errors_per_position\": ";
    DemoJsonArray(pJson, positions, kFrameBytes);
    *pJson += ", \"seconds_per_li\": [";
    for (int32_t nLi = 0; nLi < kLiCount; ++nLi) {
        const G821Figures& s = figures.gammaSeconds[nLi];
        char szItem[320];
        std::snprintf(szItem, sizeof(szItem),
                      "%s{\"seconds\": %" PRIu64 ", \"available\": %" PRIu64 ", \"unavailable\": %" PRIu64 ", \"es\": %" PRIu64
                      ", \"ses\": %" PRIu64 ", \"efs\": %" PRIu64 ", \"es_percent\": %.17g, \"ses_percent\": %.17g}",
                      nLi == 0 ? "" : ", ", s.nSeconds, s.nAvailable, s.nUnavailable, s.nEs, s.nSes, s.nEfs,
                      DemoG821Percent(s.nEs, s.nAvailable), DemoG821Percent(s.nSes, s.nAvailable));
        *pJson += szItem;
    }
    *pJson += "]},\n";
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
    std::snprintf(szSeconds, sizeof(szSeconds), "%.3f", f.dSeconds);
    json += "  \"seconds\": " + std::string(szSeconds) + ",\n";
    std::snprintf(szSeconds, sizeof(szSeconds), "%.3f", f.dSecondsRun);
    json += "  \"seconds_asked\": " + std::to_string(f.nSecondsAsked) + ",\n";
    json += "  \"seconds_run\": " + std::string(szSeconds) + ",\n";
    json += "  \"frames_checked\": " + std::to_string(f.nFramesChecked) + ",\n";
    DemoGammaJson(f, &json);
    if (f.bPrbsRun != 0) json += "  " + DemoPrbsJson(f.prbs) + ",\n";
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

std::string DemoPrbsJson(const PrbsFigures& figures) {
    // The patterns with a number keep it; the others go by their name.
    const char* pszAnswer = DemoPrbsPatternAnswer(figures.nPattern);
    const PrbsPatternDef* pDef = DemoPrbsPatternDef(figures.nPattern);
    const bool bPerTimeslot = pDef != nullptr && pDef->bPerTimeslot != 0;
    const std::string pattern = std::to_string(figures.nPattern) == pszAnswer ? pszAnswer : DemoJsonString(pszAnswer);
    std::string json = "\"prbs\": {\"pattern\": " + pattern + ", \"pattern_name\": " +
                       DemoJsonString(DemoPrbsPatternName(figures.nPattern)) + ", \"per_li\": [";
    for (int32_t nLi = 0; nLi < kLiCount; ++nLi) {
        const PrbsLiFigures& li = figures.li[nLi];
        char szBer[40];
        if (li.nBits == 0) {
            std::snprintf(szBer, sizeof(szBer), "null");
        } else {
            std::snprintf(szBer, sizeof(szBer), "%.17g", static_cast<double>(li.nBitErrors) / static_cast<double>(li.nBits));
        }
        char szWorst[40] = "";
        if (bPerTimeslot) std::snprintf(szWorst, sizeof(szWorst), ", \"worst_ts\": %d", li.nWorstTs);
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
    return json + "]}";
}

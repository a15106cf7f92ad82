// The results as one self-contained HTML report, for people: verdict, facts, heat map, timeline.
// SPDX-License-Identifier: MIT
#include "results/results_html.h"
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include "burst/frame.h"
#include "burst/pattern_test.h"
#include "core/version.h"
#include "results/results_text.h"

namespace {

// The heat map's grid, in the units of its drawing: 32 timeslots across, 8 Li down. The lines between
// the cells have a colour of their own that nothing else on the page uses, so a picture of the page
// shows where the grid is.
constexpr int32_t kCell = 20;
constexpr int32_t kGridLeft = 44;
constexpr int32_t kGridTop = 20;
constexpr const char* kGridLines = "#2b4c7e";
constexpr const char* kNoErrors = "#f4f6f8";
constexpr double kTimelineWidth = kTimeslots * kCell;   // the timeline as wide as the heat map

// Error counts by order of size, and their colours.
struct HeatStep {
    int64_t nFrom;
    const char* pszColour;
    const char* pszLabel;
};
constexpr HeatStep kHeatSteps[] = {
    {1, "#fdd49e", "1"}, {2, "#fc8d59", "2-9"}, {10, "#e34a33", "10-99"}, {100, "#b30000", "100-999"},
    {1000, "#6b0000", "1000+"},
};

const char* DemoHeatColour(int64_t nErrors) {
    const char* pszColour = kNoErrors;
    for (const HeatStep& step : kHeatSteps) {
        if (nErrors >= step.nFrom) pszColour = step.pszColour;
    }
    return pszColour;
}

std::string DemoNumber(double dValue, int nDecimals = 3) {
    char szText[48];
    std::snprintf(szText, sizeof(szText), "%.*f", nDecimals, dValue);
    return szText;
}

// "45 s", "12 min 5 s", "3 h 20 min", "6 d 23 h".
std::string DemoDuration(uint64_t nSeconds) {
    char szText[48];
    if (nSeconds < 60) {
        std::snprintf(szText, sizeof(szText), "%" PRIu64 " s", nSeconds);
    } else if (nSeconds < 3600) {
        std::snprintf(szText, sizeof(szText), "%" PRIu64 " min %" PRIu64 " s", nSeconds / 60, nSeconds % 60);
    } else if (nSeconds < 86400) {
        std::snprintf(szText, sizeof(szText), "%" PRIu64 " h %" PRIu64 " min", nSeconds / 3600, nSeconds % 3600 / 60);
    } else {
        std::snprintf(szText, sizeof(szText), "%" PRIu64 " d %" PRIu64 " h", nSeconds / 86400, nSeconds % 86400 / 3600);
    }
    return szText;
}

const char* DemoVerdictClass(const char* pszVerdict) {
    if (std::strcmp(pszVerdict, "pass") == 0) return "pass";
    if (std::strcmp(pszVerdict, "fail") == 0) return "fail";
    if (std::strcmp(pszVerdict, "invalid") == 0) return "invalid";
    return "other";
}

constexpr const char* kStyle = R"(<style>
:root { color-scheme: light; }
body { font: 15px/1.45 system-ui, -apple-system, "Segoe UI", Roboto, "DejaVu Sans", sans-serif; color: #1d2330;
  background: #fff; margin: 0 auto; padding: 16px; max-width: 980px; }
h1 { font-size: 1.1rem; font-weight: 600; margin: 0 0 4px; color: #4a5263; }
h2 { font-size: 1.15rem; margin: 22px 0 8px; border-bottom: 1px solid #d9dde5; padding-bottom: 3px; }
.verdict { font-size: 3.6rem; font-weight: 800; letter-spacing: .04em; margin: 0; line-height: 1.1; }
.verdict.pass { color: #13773a; } .verdict.fail { color: #b3151c; } .verdict.invalid { color: #a35b00; }
.verdict.other { color: #555c6b; }
ul.reasons { margin: 6px 0 0; padding-left: 1.3em; font-size: 1.05rem; }
table { border-collapse: collapse; width: 100%; }
th, td { text-align: left; vertical-align: top; padding: 3px 8px 3px 0; border-bottom: 1px solid #eceef2; }
th { width: 13em; font-weight: 600; color: #4a5263; }
td { overflow-wrap: anywhere; }
svg { display: block; width: 100%; height: auto; max-width: 980px; }
.wide { overflow-x: auto; }
svg text { font: 10px system-ui, "DejaVu Sans", sans-serif; fill: #4a5263; }
.legend { display: flex; flex-wrap: wrap; gap: 4px 14px; margin: 6px 0; font-size: .9rem; }
.legend span::before { content: ""; display: inline-block; width: 12px; height: 12px; margin-right: 5px;
  vertical-align: -1px; background: var(--c); border: 1px solid #c5cad3; }
.note { color: #555c6b; font-size: .9rem; }
section { break-inside: avoid; page-break-inside: avoid; }
@media (max-width: 600px) {
  body { padding: 10px; font-size: 14px; }
  .verdict { font-size: 2.4rem; }
  th, td { display: block; width: auto; border: 0; padding: 1px 0; }
  tr { display: block; border-bottom: 1px solid #eceef2; padding: 4px 0; }
  .wide svg { min-width: 600px; }
}
@media print {
  @page { size: A4; margin: 12mm; }
  body { max-width: none; padding: 0; font-size: 10pt; }
  .verdict { font-size: 30pt; }
  h2 { margin-top: 12pt; }
  * { -webkit-print-color-adjust: exact; print-color-adjust: exact; }
}
</style>
)";

void DemoFact(std::string* pHtml, const char* pszName, const std::string& value) {
    *pHtml += std::string("<tr><th>") + pszName + "</th><td>" + DemoMarkupText(value) + "</td></tr>\n";
}

void DemoHtmlFacts(const DemoRunFigures& f, std::string* pHtml) {
    std::string& html = *pHtml;
    html += "<section><h2>The run</h2>\n<table>\n";
    DemoFact(&html, "Start", DemoResultsIsoTime(f.start));
    DemoFact(&html, "End", DemoResultsIsoTime(f.end));
    DemoFact(&html, "Seconds measured", DemoNumber(f.dSeconds));
    if (f.nSecondsAsked > 0) {
        DemoFact(&html, "Unattended run", DemoNumber(f.dSecondsRun) + " of " + std::to_string(f.nSecondsAsked) + " s");
    }
    DemoFact(&html, "Options", DemoArgumentsLine(f.arguments));
    DemoFact(&html, "Version", std::string("VornBurstUsb ") + DemoVersion());
    DemoFact(&html, "Board", f.board.empty() ? "not read" : f.board);
    DemoFact(&html, "Board number", std::to_string(f.nBoardNumber));
    DemoFact(&html, "Serial", f.serial.empty() ? "not read" : f.serial);
    DemoFact(&html, "Host", f.host.empty() ? "not known" : f.host);
    DemoFact(&html, "Line", DemoLineSettingsText(f));
    DemoFact(&html, "Test", f.pTest->pfnLabel(f));
    DemoFact(&html, "Frames checked", std::to_string(f.nFramesChecked));
    // A test with a part of its own below the heat map shows its errors there.
    DemoFact(&html, "Pattern errors", f.pTest->pfnHtml != nullptr ? "per Li below" : std::to_string(f.nErrorsTotal));
    DemoFact(&html, "Frame ids not rising", std::to_string(f.nFrameRefNotRising));
    DemoFact(&html, "Frames lost", std::to_string(f.nFramesLost));
    DemoFact(&html, "Receive overruns", std::to_string(f.nRxOverruns));
    DemoFact(&html, "Transmit underruns", std::to_string(f.nTxUnderruns));
    DemoFact(&html, "Idle frames received", std::to_string(f.nIdleFrames));
    DemoFact(&html, "Buffers not recorded", std::to_string(f.nRecordDropped));
    DemoFact(&html, "Scheduling", std::string(f.pszScheduling) + " (" + f.schedulingWhy + ")");
    DemoFact(&html, "Line events", std::to_string(f.nLineEvents));
    DemoFact(&html, "Burst error events", std::to_string(f.nBurstErrorEvents));
    DemoFact(&html, "ERROR lines", std::to_string(f.nErrorLines));
    DemoFact(&html, "Hardware receiving", f.bReceiving > 0 ? "yes" : f.bReceiving == 0 ? "no" : "unknown");
    html += "</table></section>\n";
}

void DemoHtmlHeatMap(const DemoRunFigures& f, std::string* pHtml) {
    std::string& html = *pHtml;
    const int32_t nWidth = kGridLeft + kTimeslots * kCell + 60;
    const int32_t nHeight = kGridTop + kLiCount * kCell + 6;
    html += "<section><h2>Gamma errors per Li and timeslot</h2>\n";
    html += "<div class=\"wide\"><svg id=\"heatmap\" viewBox=\"0 0 " + std::to_string(nWidth) + " " + std::to_string(nHeight) +
            "\" role=\"img\" aria-label=\"gamma errors per Li and timeslot\">\n";
    for (int32_t ts = 0; ts < kTimeslots; ts += 1) {
        html += "<text x=\"" + std::to_string(kGridLeft + ts * kCell + kCell / 2) + "\" y=\"" +
                std::to_string(kGridTop - 6) + "\" text-anchor=\"middle\">" + std::to_string(ts) + "</text>";
    }
    html += "<text x=\"" + std::to_string(kGridLeft + kTimeslots * kCell + 8) + "\" y=\"" +
            std::to_string(kGridTop - 6) + "\">total</text>\n";
    html += std::string("<rect x=\"") + std::to_string(kGridLeft) + "\" y=\"" + std::to_string(kGridTop) +
            "\" width=\"" + std::to_string(kTimeslots * kCell) + "\" height=\"" + std::to_string(kLiCount * kCell) +
            "\" fill=\"" + kGridLines + "\"/>\n";
    for (int32_t li = 0; li < kLiCount; ++li) {
        const int32_t y = kGridTop + li * kCell;
        html += "<text x=\"" + std::to_string(kGridLeft - 6) + "\" y=\"" + std::to_string(y + 14) +
                "\" text-anchor=\"end\">Li " + std::to_string(li) + "</text>";
        int64_t nTotal = 0;
        for (int32_t ts = 0; ts < kTimeslots; ++ts) {
            const int32_t nErrors = f.errorsPerPosition[li + kLiCount * ts];
            nTotal += nErrors;
            html += "<rect x=\"" + std::to_string(kGridLeft + ts * kCell + 1) + "\" y=\"" + std::to_string(y + 1) +
                    "\" width=\"" + std::to_string(kCell - 2) + "\" height=\"" + std::to_string(kCell - 2) +
                    "\" fill=\"" + DemoHeatColour(nErrors) + "\"><title>Li " + std::to_string(li) + " TS " +
                    std::to_string(ts) + ": " + std::to_string(nErrors) + " errors</title></rect>";
        }
        html += "<text x=\"" + std::to_string(kGridLeft + kTimeslots * kCell + 8) + "\" y=\"" + std::to_string(y + 14) +
                "\">" + std::to_string(nTotal) + "</text>\n";
    }
    html += "</svg></div>\n<div class=\"legend\"><span style=\"--c:" + std::string(kNoErrors) + "\">no errors</span>";
    for (const HeatStep& step : kHeatSteps) {
        html += std::string("<span style=\"--c:") + step.pszColour + "\">" + step.pszLabel + "</span>";
    }
    html += "</div>\n<p class=\"note\">A cell is the frame position Li + 8 x TS; point at a cell for its count.";
    std::string part;
    if (f.pTest->pfnHtml != nullptr) f.pTest->pfnHtml(f, &html, &part);
    html += "</p>\n" + part;
    html += "</section>\n";
}

// One row of marks: a bin drawn when its value is above 0, the stronger the larger its share of the bin.
void DemoTimelineRow(std::string* pHtml, int32_t y, int32_t nRowHeight, const DemoTimeline& t, double dBinWidth,
                     const char* pszColour, const std::string& label, bool bShowLabel,
                     int64_t (*pfnValue)(const DemoTimelineBin&, int32_t), int32_t nLi, const char* pszWhat) {
    std::string& html = *pHtml;
    if (bShowLabel) {
        html += "<text x=\"" + std::to_string(kGridLeft - 6) + "\" y=\"" + std::to_string(y + nRowHeight + 2) +
                "\" text-anchor=\"end\">" + label + "</text>";
    }
    for (size_t i = 0; i < t.bins.size(); ++i) {
        const int64_t nValue = pfnValue(t.bins[i], nLi);
        if (nValue <= 0) continue;
        double dShare = static_cast<double>(nValue) / static_cast<double>(t.nBinSeconds);
        if (dShare > 1.0) dShare = 1.0;
        const uint64_t nFrom = static_cast<uint64_t>(i) * t.nBinSeconds;
        // The last bin may reach past the run's end: drawn up to the end.
        const double dLeft = static_cast<double>(i) * dBinWidth;
        double dWidth = std::min(dBinWidth, kTimelineWidth - dLeft);
        if (dWidth < 1.0) dWidth = 1.0;
        html += "<rect x=\"" + DemoNumber(kGridLeft + dLeft, 2) + "\" y=\"" + std::to_string(y) + "\" width=\"" +
                DemoNumber(dWidth, 2) +
                "\" height=\"" + std::to_string(nRowHeight) + "\" fill=\"" + pszColour + "\" fill-opacity=\"" +
                DemoNumber(0.35 + 0.65 * dShare, 2) + "\"><title>" + label + ", " + DemoDuration(nFrom) + " to " +
                DemoDuration(nFrom + t.nBinSeconds) + ": " + std::to_string(nValue) + " " + pszWhat +
                "</title></rect>";
    }
    html += "\n";
}

void DemoHtmlTimeline(const DemoRunFigures& f, std::string* pHtml) {
    std::string& html = *pHtml;
    const DemoTimeline& t = f.timeline;
    html += "<section><h2>Timeline</h2>\n";
    if (t.nBinSeconds == 0 || t.bins.empty()) {
        html += "<p class=\"note\">The timeline is recorded during an unattended run (/X).</p></section>\n";
        return;
    }
    constexpr int32_t kPlotWidth = static_cast<int32_t>(kTimelineWidth);
    constexpr int32_t kRow = 5;           // one kind of second
    constexpr int32_t kLiRows = 3 * kRow + 4;
    const int32_t nHostTop = kGridTop + kLiCount * kLiRows + 4;
    const int32_t nAxis = nHostTop + 2 * (kRow + 6) + 4;
    const int32_t nHeight = nAxis + 16;
    // The axis spans the seconds run; a bin is as wide as its seconds.
    const uint64_t nSpan = t.nSeconds > 0 ? t.nSeconds : 1;
    const double dBinWidth = kTimelineWidth * static_cast<double>(t.nBinSeconds) / static_cast<double>(nSpan);
    html += "<div class=\"wide\"><svg id=\"timeline\" viewBox=\"0 0 " + std::to_string(kGridLeft + kPlotWidth + 60) + " " +
            std::to_string(nHeight) + "\" role=\"img\" aria-label=\"timeline of the run\">\n";
    html += "<rect x=\"" + std::to_string(kGridLeft) + "\" y=\"" + std::to_string(kGridTop - 4) + "\" width=\"" +
            std::to_string(kPlotWidth) + "\" height=\"" + std::to_string(nAxis - kGridTop + 4) +
            "\" fill=\"#fafbfc\" stroke=\"#d9dde5\"/>\n";
    for (int32_t li = 0; li < kLiCount; ++li) {
        const int32_t y = kGridTop + li * kLiRows;
        const std::string name = "Li " + std::to_string(li);
        DemoTimelineRow(&html, y, kRow, t, dBinWidth, "#f08c00", name, false,
                        [](const DemoTimelineBin& b, int32_t n) -> int64_t { return b.es[n]; }, li, "errored seconds");
        DemoTimelineRow(&html, y + kRow, kRow, t, dBinWidth, "#c92a2a", name, true,
                        [](const DemoTimelineBin& b, int32_t n) -> int64_t { return b.ses[n]; }, li,
                        "severely errored seconds");
        DemoTimelineRow(&html, y + 2 * kRow, kRow, t, dBinWidth, "#5f3dc4", name, false,
                        [](const DemoTimelineBin& b, int32_t n) -> int64_t { return b.uas[n]; }, li,
                        "unavailable seconds");
    }
    DemoTimelineRow(&html, nHostTop, kRow + 4, t, dBinWidth, "#1c7ed6", "host", true,
                    [](const DemoTimelineBin& b, int32_t) -> int64_t {
                        return static_cast<int64_t>(b.nFramesLost) + b.nSecondsNoFrames + b.nBurstErrorEvents;
                    },
                    0, "host events (frames lost, seconds without frames, Burst error events)");
    DemoTimelineRow(&html, nHostTop + kRow + 8, kRow + 4, t, dBinWidth, "#2b8a3e", "line", true,
                    [](const DemoTimelineBin& b, int32_t) -> int64_t {
                        return static_cast<int64_t>(b.nLineEvents) + b.nLayer1Down;
                    },
                    0, "line events and layer 1 polls not up");
    for (int32_t q = 0; q <= 4; ++q) {
        const double x = kGridLeft + kPlotWidth * q / 4.0;
        html += "<line x1=\"" + DemoNumber(x, 1) + "\" x2=\"" + DemoNumber(x, 1) + "\" y1=\"" +
                std::to_string(kGridTop - 4) + "\" y2=\"" + std::to_string(nAxis + 3) +
                "\" stroke=\"#adb5bd\" stroke-width=\"0.5\"/><text x=\"" + DemoNumber(x, 1) + "\" y=\"" +
                std::to_string(nAxis + 13) + "\" text-anchor=\"" + (q == 0 ? "start" : q == 4 ? "end" : "middle") +
                "\">" + DemoDuration(nSpan * static_cast<uint64_t>(q) / 4) + "</text>";
    }
    html += "\n</svg></div>\n";
    html += "<div class=\"legend\"><span style=\"--c:#f08c00\">errored seconds (ES)</span><span style=\"--c:#c92a2a\">"
            "severely errored (SES)</span><span style=\"--c:#5f3dc4\">unavailable (UAS)</span><span style=\"--c:#1c7ed6\">"
            "host events</span><span style=\"--c:#2b8a3e\">line events</span></div>\n";
    html += "<p class=\"note\">" + std::to_string(t.nSeconds) + " seconds from the start of the unattended run, " +
            DemoDuration(t.nBinSeconds) + " a mark; the stronger a mark, the more of its seconds.</p>\n";
    if (!f.lineEvents.empty() || !f.firstBurstError.empty()) {
        html += "<ul>\n";
        for (const DemoLineEvent& event : f.lineEvents) {
            html += "<li>" + DemoMarkupText("Li " + std::to_string(event.nLi) + " " + event.what) + "</li>\n";
        }
        if (!f.firstBurstError.empty()) html += "<li>" + DemoMarkupText(f.firstBurstError) + "</li>\n";
        html += "</ul>\n";
    }
    html += "</section>\n";
}

}  // namespace

std::string DemoResultsHtml(const DemoRunFigures& f) {
    const std::string verdict = DemoVerdictWord(f.pszVerdict);
    std::string html = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
    html += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
    html += "<title>" + DemoMarkupText(verdict + " - VornBurstUsb " + f.pszTest + " test, " +
                                       DemoResultsIsoTime(f.start)) + "</title>\n";
    html += kStyle;
    html += "</head>\n<body>\n<header>\n<h1>VornBurstUsb " + DemoMarkupText(f.pszTest) + " test</h1>\n";
    html += std::string("<p class=\"verdict ") + DemoVerdictClass(f.pszVerdict) + "\" id=\"verdict\">" +
            DemoMarkupText(verdict) + "</p>\n";
    // Not a result yet: said as large as a verdict.
    const std::string notFinished = DemoRunNotFinishedText(f);
    if (!notFinished.empty()) {
        html += "<p class=\"verdict other\" id=\"unfinished\">not finished</p>\n<p class=\"note\">" +
                DemoMarkupText(notFinished) + "</p>\n";
    }
    if (!f.reasons.empty()) {
        html += "<ul class=\"reasons\" id=\"reasons\">\n";
        for (const std::string& reason : f.reasons) html += "<li>" + DemoMarkupText(reason) + "</li>\n";
        html += "</ul>\n";
    }
    html += "</header>\n";
    DemoHtmlFacts(f, &html);
    DemoHtmlHeatMap(f, &html);
    DemoHtmlTimeline(f, &html);
    html += "</body>\n</html>\n";
    return html;
}

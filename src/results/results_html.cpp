// The results as one self-contained HTML report, for people: verdict, seconds per Li, heat map,
// timeline, facts.
// SPDX-License-Identifier: MIT
#include "results/results_html.h"
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include "burst/frame.h"
#include "burst/pattern_test.h"
#include "core/output.h"
#include "core/version.h"
#include "results/results_text.h"

namespace {

// The heat map's grid, in the units of its drawing: 32 timeslots across, 8 Li down. The lines between
// the cells have a colour of their own that nothing else on the page uses, so a picture of the page
// shows where the grid is.
constexpr int32_t kCell = 20;
// Leaves room for the Li names, which are drawn right-aligned and end 6 units before the grid, at
// x 38.
constexpr int32_t kGridLeft = 44;
// Leaves room for the timeslot numbers, whose baseline lies 6 units above the grid, at y 14. The
// timeline uses the same top margin for its first Li row.
constexpr int32_t kGridTop = 20;
// Painted once as a rectangle behind the whole grid; it shows wherever the slightly smaller cells
// leave a gap.
constexpr const char* kGridLines = "#2b4c7e";
// The fill of a cell for which DemoHeatStep finds no step, and of the first key in the legend.
constexpr const char* kNoErrors = "#f4f6f8";
// 32 x 20 = 640 units. Kept as a double because bin widths and positions are fractions of it.
constexpr double kTimelineWidth = kTimeslots * kCell;   // the timeline as wide as the heat map

// Error counts by order of size, their colours and the colour of a count written on them. The steps
// differ in lightness as well as hue, so that a printout in grey keeps them apart too.
struct HeatStep {
    // Lowest count of the step. The upper end is implied by the nFrom of the next entry, so
    // pszLabel has to be kept in agreement with both.
    int64_t nFrom;
    const char* pszColour;
    const char* pszText;
    const char* pszLabel;
};
// The entries must stay in rising order of nFrom, since the search takes the last one that fits.
// The legend prints them in this order too.
constexpr HeatStep kHeatSteps[] = {
    {1, "#ffe066", "#1d2330", "1"},          {2, "#ff922b", "#1d2330", "2-9"},
    {10, "#e03131", "#ffffff", "10-99"},     {100, "#a61e4d", "#ffffff", "100-999"},
    {1000, "#4a0d36", "#ffffff", "1000+"},
};

// Finds the colour step of a count, or null for a count below 1, which callers draw as "no
// errors". The pointer leads into the constant table, so nobody frees it. For 57 the steps from 1,
// 2 and 10 match in turn and the one from 100 does not, which gives "10-99".
const HeatStep* DemoHeatStep(int64_t nErrors) {
    const HeatStep* pStep = nullptr;
    // Runs through the whole table without a break: each later match replaces the earlier one, so
    // the highest step reached is left.
    for (const HeatStep& step : kHeatSteps) {
        if (nErrors >= step.nFrom) pStep = &step;
    }
    return pStep;
}

// A count short enough for a cell: "7", "999", "12k", "3M".
std::string DemoCellCount(int64_t nCount) {
    // Units are cut off, not rounded: 12999 becomes "12k" and 999999 becomes "999k". That keeps
    // any count below a thousand million to four characters; the exact number stands in the cell's
    // tooltip.
    if (nCount < 1000) return std::to_string(nCount);
    if (nCount < 1000000) return std::to_string(nCount / 1000) + "k";
    return std::to_string(nCount / 1000000) + "M";
}

// A key of a legend: its colour drawn (a drawing prints where a background may not), then its words.
std::string DemoLegendKey(const char* pszColour, const std::string& label) {
    // Colour and label go into the page as they are, so a caller must pass text that needs no
    // escaping. The view box of 12 units matches the 12px that the stylesheet gives a legend
    // drawing.
    return std::string("<span><svg viewBox=\"0 0 12 12\" aria-hidden=\"true\"><rect x=\"0.5\" y=\"0.5\" width=\"11\" "
                       "height=\"11\" fill=\"") + pszColour + "\" stroke=\"#8a919e\"/></svg>" + label + "</span>";
}

// A driver time (100 ns since 1601) as a time of the system clock; false before 1970.
constexpr uint64_t kUnixEpoch = 116444736000000000ULL;   // 1970-01-01 in driver time

// Converts a driver time for DemoEventItem. On false *pWhen is left as it was, so the caller must
// not use it.
bool DemoDriverTimePoint(uint64_t nTime, std::chrono::system_clock::time_point* pWhen) {
    // Has to come before the subtraction: the values are unsigned, and an earlier time would wrap
    // round to a huge one.
    if (nTime < kUnixEpoch) return false;
    // Ten driver units make a microsecond; the remainder is dropped. A time 10000000 units after
    // the epoch gives 1000000 microseconds, one second into 1970. The cast below then fits it to
    // the tick of the system clock, which differs between platforms.
    const std::chrono::microseconds since(static_cast<int64_t>((nTime - kUnixEpoch) / 10));
    *pWhen = std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(since));
    return true;
}

// A time in UTC with the local time beside it in the form the reasons use: "2026-12-18T03:27:27.639Z
// (local 12-18 04:27:27.639)".
std::string DemoTimeWithLocal(std::chrono::system_clock::time_point when) {
    // Goes to microseconds first because the local form is made from a driver time, which is
    // computed from them further down.
    const int64_t nMicros = std::chrono::duration_cast<std::chrono::microseconds>(when.time_since_epoch()).count();
    std::string text = DemoResultsIsoTime(when);
    // A time before 1970 would become a huge number in the unsigned cast below, so it is shown in
    // UTC alone.
    if (nMicros < 0) return text;
    char szLocal[kTimestampChars];
    // The reverse of DemoDriverTimePoint: microseconds times 10 plus the epoch give the driver
    // time that the formatter takes. When it fails, the UTC text is returned without the bracket.
    if (DemoFormatTimestamp(static_cast<uint64_t>(nMicros) * 10 + kUnixEpoch, szLocal, sizeof(szLocal))) {
        text += std::string(" (local ") + szLocal + ")";
    }
    return text;
}

// Fixed-point text for table cells and for SVG coordinates. The latter need a point as the decimal
// sign, so the process's numeric locale must be one that prints a point.
std::string DemoNumber(double dValue, int nDecimals = 3) {
    char szText[48];
    // The precision is passed through the asterisk, which takes an int; snprintf keeps the text
    // within the buffer and terminated.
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
        // The remainder and the division have equal rank and run from left to right: seconds
        // within the hour first, then their minutes.
        std::snprintf(szText, sizeof(szText), "%" PRIu64 " h %" PRIu64 " min", nSeconds / 3600, nSeconds % 3600 / 60);
    } else {
        // Days have no upper unit, so long spans keep counting in days: 604799 s is 6 days and
        // 86399 s, which is "6 d 23 h".
        std::snprintf(szText, sizeof(szText), "%" PRIu64 " d %" PRIu64 " h", nSeconds / 86400, nSeconds % 86400 / 3600);
    }
    return szText;
}

// Maps a verdict to one of four class names that kStyle colours. Anything else, such as "running",
// falls to "other", so the class attribute holds a fixed word whatever the verdict text is.
const char* DemoVerdictClass(const char* pszVerdict) {
    if (std::strcmp(pszVerdict, "pass") == 0) return "pass";
    if (std::strcmp(pszVerdict, "fail") == 0) return "fail";
    if (std::strcmp(pszVerdict, "invalid") == 0) return "invalid";
    return "other";
}

// A raw string: everything up to its closing mark is sent to the page, so a C++ comment put inside
// would become part of the stylesheet. The class names are those written by the functions below,
// and a rename has to be made on both sides. In print, sections are kept whole except the one with
// class "facts", whose table is set in two columns.
constexpr const char* kStyle = R"(<style>
:root { color-scheme: light; }
* { -webkit-print-color-adjust: exact; print-color-adjust: exact; }
body { font: 15px/1.45 system-ui, -apple-system, "Segoe UI", Roboto, "DejaVu Sans", sans-serif; color: #1d2330;
  background: #fff; margin: 0 auto; padding: 16px; max-width: 980px; }
h1 { font-size: 1.1rem; font-weight: 600; margin: 0 0 4px; color: #4a5263; }
h2 { font-size: 1.15rem; margin: 22px 0 8px; border-bottom: 1px solid #d9dde5; padding-bottom: 3px; }
.verdict { font-size: 3.6rem; font-weight: 800; letter-spacing: .04em; margin: 0; line-height: 1.1; }
.verdict.pass { color: #13773a; } .verdict.fail { color: #b3151c; } .verdict.invalid { color: #a35b00; }
.verdict.other { color: #555c6b; }
.who { margin: 0 0 6px; color: #4a5263; }
.rerun { margin: 8px 0 0; padding: 6px 10px; border-left: 4px solid #a35b00; background: #fff4e6; font-weight: 600; }
ul.reasons { margin: 6px 0 0; padding-left: 1.3em; font-size: 1.05rem; }
table { border-collapse: collapse; width: 100%; }
th, td { text-align: left; vertical-align: top; padding: 3px 8px 3px 0; border-bottom: 1px solid #eceef2; }
table.facts th { width: 13em; }
th { font-weight: 600; color: #4a5263; }
td { overflow-wrap: anywhere; }
table.seconds { width: auto; min-width: 60%; }
table.seconds th, table.seconds td { text-align: right; padding: 3px 6px; white-space: nowrap; }
table.seconds th:first-child, table.seconds td:first-child { text-align: left; }
table.seconds thead th { border-bottom: 2px solid #c5cad3; }
table.seconds td.bad { background: #ffe3e3; color: #8f1218; font-weight: 700; }
svg { display: block; width: 100%; height: auto; max-width: 980px; }
.wide { overflow-x: auto; }
svg text { font: 10px system-ui, "DejaVu Sans", sans-serif; fill: #4a5263; }
svg text.count { font-size: 9px; font-weight: 700; }
.legend { display: flex; flex-wrap: wrap; gap: 4px 14px; margin: 6px 0; font-size: .9rem; }
.legend svg { display: inline-block; width: 12px; height: 12px; margin-right: 5px; vertical-align: -1px; }
.note { color: #555c6b; font-size: .9rem; }
section { break-inside: avoid; page-break-inside: avoid; }
@media (max-width: 600px) {
  body { padding: 10px; font-size: 14px; }
  .verdict { font-size: 2.4rem; }
  table.facts th, table.facts td { display: block; width: auto; border: 0; padding: 1px 0; }
  table.facts tr { display: block; border-bottom: 1px solid #eceef2; padding: 4px 0; }
  .wide svg { min-width: 600px; }
}
@media print {
  @page { size: A4; margin: 12mm; }
  body { max-width: none; padding: 0; font-size: 9.5pt; }
  .verdict { font-size: 28pt; }
  h2 { margin-top: 10pt; break-after: avoid; page-break-after: avoid; }
  .wide { overflow: visible; }
  section.facts { break-inside: auto; page-break-inside: auto; }
  table.facts, table.facts tbody { display: block; }
  table.facts { columns: 2; column-gap: 18px; }
  table.facts tr { display: flex; break-inside: avoid; page-break-inside: avoid; border-bottom: 1px solid #eceef2; }
  table.facts th, table.facts td { padding-top: 1px; padding-bottom: 1px; border: 0; }
  table.facts th { flex: 0 0 10.5em; width: auto; }
  table.facts td { flex: 1 1 auto; }
}
</style>
)";

// Appends one row of the facts table. The value is escaped here, so callers pass plain text; the
// name is not, and has to be a literal free of markup.
void DemoFact(std::string* pHtml, const char* pszName, const std::string& value) {
    *pHtml += std::string("<tr><th>") + pszName + "</th><td>" + DemoMarkupText(value) + "</td></tr>\n";
}

// The facts come last: the page opens with what a reader looks for first, and on paper this long
// table may break across pages where the drawings may not.
void DemoHtmlFacts(const DemoRunFigures& f, std::string* pHtml) {
    // A second name for the caller's string: the direct appends here and those of DemoFact go to
    // the same text, in the order of the calls.
    std::string& html = *pHtml;
    // The class on the section, not just the one on the table, is what lifts the ban on page
    // breaks in print.
    html += "<section class=\"facts\"><h2>The run</h2>\n<table class=\"facts\">\n";
    DemoFact(&html, "Start", DemoTimeWithLocal(f.start));
    DemoFact(&html, "End", DemoTimeWithLocal(f.end));
    DemoFact(&html, "Seconds measured", DemoNumber(f.dSeconds));
    // Without a requested length there is nothing to compare the run with, and the row is left
    // out.
    if (f.nSecondsAsked > 0) {
        DemoFact(&html, "Unattended run", DemoNumber(f.dSecondsRun) + " of " + std::to_string(f.nSecondsAsked) + " s");
    }
    DemoFact(&html, "Options", DemoArgumentsLine(f.arguments));
    DemoFact(&html, "Version", std::string("VornBurstUsb ") + DemoVersion());
    // An empty text means that the value was not obtained; the row stays and says so, rather than
    // showing a blank cell.
    DemoFact(&html, "Board", f.board.empty() ? "not read" : f.board);
    DemoFact(&html, "Board number", std::to_string(f.nBoardNumber));
    DemoFact(&html, "Serial", f.serial.empty() ? "not read" : f.serial);
    DemoFact(&html, "Host", f.host.empty() ? "not known" : f.host);
    DemoFact(&html, "Line", DemoLineSettingsText(f));
    DemoFact(&html, "Scheduling", std::string(f.pszScheduling) + " (" + f.schedulingWhy + ")");
    // The test's own description supplies the label, so f.pTest must point to one before a report
    // is made. The heat map relies on it as well.
    DemoFact(&html, "Test", f.pTest->pfnLabel(f));
    DemoFact(&html, "Frames checked", std::to_string(f.nFramesChecked));
    // A test with a part of its own below the heat map shows its errors there.
    DemoFact(&html, "Pattern errors", f.pTest->pfnHtml != nullptr ? "per Li above" : std::to_string(f.nErrorsTotal));
    DemoFact(&html, "Frame ids not rising", std::to_string(f.nFrameRefNotRising));
    DemoFact(&html, "Frames lost", std::to_string(f.nFramesLost));
    DemoFact(&html, "Receive overruns", std::to_string(f.nRxOverruns));
    DemoFact(&html, "Transmit underruns", std::to_string(f.nTxUnderruns));
    DemoFact(&html, "Idle frames received", std::to_string(f.nIdleFrames));
    DemoFact(&html, "Buffers not recorded", std::to_string(f.nRecordDropped));
    DemoFact(&html, "Line events", std::to_string(f.nLineEvents));
    DemoFact(&html, "Burst error events", std::to_string(f.nBurstErrorEvents));
    DemoFact(&html, "ERROR lines", std::to_string(f.nErrorLines));
    // Three states in spite of the prefix: above 0 is yes, 0 is no, and a negative value means it
    // is not known.
    DemoFact(&html, "Hardware receiving", f.bReceiving > 0 ? "yes" : f.bReceiving == 0 ? "no" : "unknown");
    html += "</table></section>\n";
}

// The columns of the table of seconds per Li, in their order. G.826 and alarm seconds become columns
// here once they are counted. bMarkNonZero: a cell above 0 is marked, a second a line should not have.
struct SecondsColumn {
    // Head and title are written to the page unescaped, the title inside a quoted attribute, so
    // neither may hold quotes or markup.
    const char* pszHead;
    const char* pszTitle;
    bool bMarkNonZero;
    // Exactly one of the two function pointers is set in each entry. DemoHtmlSeconds tests this
    // one and calls the other when it is null.
    uint64_t (*pfnCount)(const G821Figures&);      // a count of seconds; null for a percentage
    double (*pfnPercent)(const G821Figures&);
};
// Lambdas without captures convert to plain function pointers, which lets the table be a constant.
// The head and the body of the HTML table both walk it, so a new entry gives a column in both, in
// the same place.
constexpr SecondsColumn kSecondsColumns[] = {
    {"seconds", "seconds counted", false, [](const G821Figures& g) { return g.nSeconds; }, nullptr},
    {"available", "available seconds", false, [](const G821Figures& g) { return g.nAvailable; }, nullptr},
    {"ES", "errored seconds", true, [](const G821Figures& g) { return g.nEs; }, nullptr},
    {"SES", "severely errored seconds", true, [](const G821Figures& g) { return g.nSes; }, nullptr},
    {"UAS", "unavailable seconds", true, [](const G821Figures& g) { return g.nUnavailable; }, nullptr},
    {"EFS", "error-free seconds", false, [](const G821Figures& g) { return g.nEfs; }, nullptr},
    {"%ES", "errored seconds, percent of the available", true, nullptr,
     [](const G821Figures& g) { return DemoG821Percent(g.nEs, g.nAvailable); }},
    {"%SES", "severely errored seconds, percent of the available", true, nullptr,
     [](const G821Figures& g) { return DemoG821Percent(g.nSes, g.nAvailable); }},
};

// Writes one row for each Li and one cell for each entry of kSecondsColumns, taken from
// f.liSeconds.
void DemoHtmlSeconds(const DemoRunFigures& f, std::string* pHtml) {
    std::string& html = *pHtml;
    html += "<section><h2>Seconds per Li (G.821, " + DemoMarkupText(f.pszTest) + " test)</h2>\n";
    html += "<div class=\"wide\"><table class=\"seconds\" id=\"seconds\">\n<thead><tr><th scope=\"col\">Li</th>";
    for (const SecondsColumn& column : kSecondsColumns) {
        html += std::string("<th scope=\"col\" title=\"") + column.pszTitle + "\">" + column.pszHead + "</th>";
    }
    html += "</tr></thead>\n<tbody>\n";
    for (int32_t li = 0; li < kLiCount; ++li) {
        const G821Figures& g = f.liSeconds[li];
        // Each row gets an id of its own, such as "seconds-li3", by which it can be found in the
        // page.
        html += "<tr id=\"seconds-li" + std::to_string(li) + "\"><td>Li " + std::to_string(li) + "</td>";
        for (const SecondsColumn& column : kSecondsColumns) {
            const bool bCount = column.pfnCount != nullptr;
            // The double serves the comparison with 0 for counts and percentages alike; the text
            // of a count is made from the integer instead, so it is printed without decimals.
            const double dValue = bCount ? static_cast<double>(column.pfnCount(g)) : column.pfnPercent(g);
            const std::string text = bCount ? std::to_string(column.pfnCount(g)) : DemoNumber(dValue, 2);
            // Judges the unrounded value. A percentage of 0.001 prints as "0.00" and is still
            // marked, so a rare error is not lost to rounding.
            const bool bMark = column.bMarkNonZero && dValue > 0;
            html += std::string("<td") + (bMark ? " class=\"bad\"" : "") + ">" + text + "</td>";
        }
        html += "</tr>\n";
    }
    html += "</tbody></table></div>\n<p class=\"note\">As ITU-T G.821 counts them: a second is errored (ES) with one "
            "pattern error or more, severely errored (SES) at an error ratio of 1e-3 or worse; ten SES in a row begin "
            "unavailable time (UAS); ES, SES and error-free seconds (EFS) count available seconds only, the "
            "percentages are of those.</p>\n</section>\n";
}

// Draws the grid as inline SVG from f.errorsPerPosition. SVG paints in document order, so the
// background comes first, then each cell, then the count on top of it.
void DemoHtmlHeatMap(const DemoRunFigures& f, std::string* pHtml) {
    std::string& html = *pHtml;
    // 44 + 640 + 60 = 744 units; the last 60 hold the column of totals to the right of the grid.
    const int32_t nWidth = kGridLeft + kTimeslots * kCell + 60;
    // 20 + 8 x 20 + 6 = 186 units, the last 6 being a margin below the grid.
    const int32_t nHeight = kGridTop + kLiCount * kCell + 6;
    html += "<section><h2>Gamma errors per Li and timeslot</h2>\n";
    html += "<div class=\"wide\"><svg id=\"heatmap\" viewBox=\"0 0 " + std::to_string(nWidth) + " " + std::to_string(nHeight) +
            "\" role=\"img\" aria-label=\"gamma errors per Li and timeslot\">\n";
    // Each number is centred over its column: timeslot 0 at x 44 + 10 = 54, timeslot 31 at 44 +
    // 620 + 10 = 674.
    for (int32_t ts = 0; ts < kTimeslots; ts += 1) {
        html += "<text x=\"" + std::to_string(kGridLeft + ts * kCell + kCell / 2) + "\" y=\"" +
                std::to_string(kGridTop - 6) + "\" text-anchor=\"middle\">" + std::to_string(ts) + "</text>";
    }
    html += "<text x=\"" + std::to_string(kGridLeft + kTimeslots * kCell + 8) + "\" y=\"" +
            std::to_string(kGridTop - 6) + "\">total</text>\n";
    // One filled rectangle makes all the grid lines. It has to precede the cells, or it would
    // cover them.
    html += std::string("<rect x=\"") + std::to_string(kGridLeft) + "\" y=\"" + std::to_string(kGridTop) +
            "\" width=\"" + std::to_string(kTimeslots * kCell) + "\" height=\"" + std::to_string(kLiCount * kCell) +
            "\" fill=\"" + kGridLines + "\"/>\n";
    for (int32_t li = 0; li < kLiCount; ++li) {
        const int32_t y = kGridTop + li * kCell;
        html += "<text x=\"" + std::to_string(kGridLeft - 6) + "\" y=\"" + std::to_string(y + 14) +
                "\" text-anchor=\"end\">Li " + std::to_string(li) + "</text>";
        // Wider than the counts it adds up, so that a row of 32 large 32-bit values does not
        // overflow.
        int64_t nTotal = 0;
        for (int32_t ts = 0; ts < kTimeslots; ++ts) {
            // Positions run through all Li of a timeslot before the next timeslot: Li 3 in
            // timeslot 2 is at 3 + 8 x 2 = 19. Swapping the factors would still stay within the
            // array but mix up the cells.
            const int32_t nErrors = f.errorsPerPosition[li + kLiCount * ts];
            nTotal += nErrors;
            const HeatStep* pStep = DemoHeatStep(nErrors);
            const int32_t x = kGridLeft + ts * kCell;
            // The cell is inset by 1 unit on each side, 18 of 20, so neighbours leave a line of 2
            // units between them. The first column spans x 45 to 63 and the next starts at 65.
            html += "<rect x=\"" + std::to_string(x + 1) + "\" y=\"" + std::to_string(y + 1) + "\" width=\"" +
                    std::to_string(kCell - 2) + "\" height=\"" + std::to_string(kCell - 2) + "\" fill=\"" +
                    (pStep != nullptr ? pStep->pszColour : kNoErrors) + "\"><title>Li " + std::to_string(li) + " TS " +
                    std::to_string(ts) + ": " + std::to_string(nErrors) + " errors</title></rect>";
            // Written in the cell too: a printout and a phone show no tooltips.
            if (pStep != nullptr) {
                // The colour is set as a style because the stylesheet has a fill rule for SVG
                // text, and such a rule outranks a plain fill attribute. Without it the count
                // would be grey on the dark steps.
                html += "<text class=\"count\" x=\"" + std::to_string(x + kCell / 2) + "\" y=\"" +
                        std::to_string(y + 13) + "\" text-anchor=\"middle\" style=\"fill:" + pStep->pszText + "\">" +
                        DemoCellCount(nErrors) + "</text>";
            }
        }
        html += "<text x=\"" + std::to_string(kGridLeft + kTimeslots * kCell + 8) + "\" y=\"" + std::to_string(y + 14) +
                "\">" + std::to_string(nTotal) + "</text>\n";
    }
    html += "</svg></div>\n<div class=\"legend\">" + DemoLegendKey(kNoErrors, "no errors");
    // Built from the same table as the cells, so the legend follows a change of the steps.
    for (const HeatStep& step : kHeatSteps) html += DemoLegendKey(step.pszColour, step.pszLabel);
    html += "</div>\n<p class=\"note\">A cell is the frame position Li + 8 x TS, with its count (k: thousands, M: "
            "millions; point at a cell for the exact count).";
    // Collects what a test wants below the note. Its function gets two targets: html, where the
    // paragraph is still open and just inline text fits, and part, which is added after the
    // paragraph is closed. A table or heading written to the first would end the paragraph early.
    std::string part;
    if (f.pTest->pfnHtml != nullptr) f.pTest->pfnHtml(f, &html, &part);
    html += "</p>\n" + part;
    html += "</section>\n";
}

// The timeline's plot: room on its left for the names of the host's rows.
constexpr int32_t kPlotLeft = 84;

// One row of marks: a bin drawn when its value is above 0, the stronger the larger its share of the bin.
void DemoTimelineRow(std::string* pHtml, int32_t y, int32_t nRowHeight, const DemoTimeline& t, double dBinWidth,
                     const char* pszColour, const std::string& label, bool bShowLabel,
                     int64_t (*pfnValue)(const DemoTimelineBin&, int32_t), int32_t nLi, const char* pszWhat) {
    // Draws one kind of count over the whole run, left to right. The value comes through pfnValue,
    // so Li rows and host rows share this code; label also goes into each tooltip, even when
    // bShowLabel is false.
    std::string& html = *pHtml;
    if (bShowLabel) {
        html += "<text x=\"" + std::to_string(kPlotLeft - 6) + "\" y=\"" + std::to_string(y + nRowHeight + 2) +
                "\" text-anchor=\"end\">" + label + "</text>";
    }
    for (size_t i = 0; i < t.bins.size(); ++i) {
        const int64_t nValue = pfnValue(t.bins[i], nLi);
        // Empty bins leave no element behind, which keeps the page small on a long run with few
        // errors.
        if (nValue <= 0) continue;
        // The caller has made sure that nBinSeconds is not 0. Some rows count events rather than
        // seconds and can exceed the length of the bin, hence the limit of 1 below.
        double dShare = static_cast<double>(nValue) / static_cast<double>(t.nBinSeconds);
        if (dShare > 1.0) dShare = 1.0;
        const uint64_t nFrom = static_cast<uint64_t>(i) * t.nBinSeconds;
        // The last bin may reach past the run's end: drawn up to the end.
        const double dLeft = static_cast<double>(i) * dBinWidth;
        // A run of 100 s in bins of 30 s has bins 192 units wide; the fourth starts at 576 and is
        // cut to 64, where the plot ends.
        double dWidth = std::min(dBinWidth, kTimelineWidth - dLeft);
        // On a long run a bin can be far narrower than a unit: 60 s of a week are about 0.06.
        // Widening it to 1 keeps a single bad bin visible, at the price of marks that may overlap.
        if (dWidth < 1.0) dWidth = 1.0;
        // The opacity starts at 0.35 so that the weakest mark can still be seen. With 15 errored
        // seconds in a bin of 60 the share is 0.25, and 0.35 + 0.1625 is written as 0.51.
        html += "<rect x=\"" + DemoNumber(kPlotLeft + dLeft, 2) + "\" y=\"" + std::to_string(y) + "\" width=\"" +
                DemoNumber(dWidth, 2) +
                "\" height=\"" + std::to_string(nRowHeight) + "\" fill=\"" + pszColour + "\" fill-opacity=\"" +
                DemoNumber(0.35 + 0.65 * dShare, 2) + "\"><title>" + label + ", " + DemoDuration(nFrom) + " to " +
                DemoDuration(nFrom + t.nBinSeconds) + ": " + std::to_string(nValue) + " " + pszWhat +
                "</title></rect>";
    }
    html += "\n";
}

// The rows of each Li and of the host, top to bottom. A host row's value is of the whole board.
struct TimelineKind {
    // Colour and texts are written unescaped, so they have to be free of quotes and markup.
    const char* pszColour;
    const char* pszLabel;     // the row's name (host rows) or the legend's (Li rows)
    const char* pszWhat;      // what its count counts
    // The second argument is the Li to read; the functions of the host rows ignore it and are
    // given 0.
    int64_t (*pfnValue)(const DemoTimelineBin&, int32_t);
};
// The order here is that of the rows within an Li's band and of the legend. The return type is
// spelled out because the fields of a bin may be of another type, and a lambda converts only to a
// pointer with its exact signature.
constexpr TimelineKind kLiKinds[] = {
    {"#f08c00", "errored seconds (ES)", "errored seconds",
     [](const DemoTimelineBin& b, int32_t n) -> int64_t { return b.es[n]; }},
    {"#c92a2a", "severely errored (SES)", "severely errored seconds",
     [](const DemoTimelineBin& b, int32_t n) -> int64_t { return b.ses[n]; }},
    {"#5f3dc4", "unavailable (UAS)", "unavailable seconds",
     [](const DemoTimelineBin& b, int32_t n) -> int64_t { return b.uas[n]; }},
    {"#2b8a3e", "line events", "line events",
     [](const DemoTimelineBin& b, int32_t n) -> int64_t { return b.lineEvents[n]; }},
};
// The height of the drawing is computed from the number of entries, so a row can be added here
// alone. The blue ones share the single legend key "host events", whose colour is written out
// again in DemoHtmlTimeline.
constexpr TimelineKind kHostKinds[] = {
    {"#1c7ed6", "overruns", "receive overruns",
     [](const DemoTimelineBin& b, int32_t) -> int64_t { return b.nRxOverruns; }},
    {"#1c7ed6", "underruns", "transmit underruns",
     [](const DemoTimelineBin& b, int32_t) -> int64_t { return b.nTxUnderruns; }},
    {"#1c7ed6", "not recorded", "buffers not recorded",
     [](const DemoTimelineBin& b, int32_t) -> int64_t { return b.nRecordDropped; }},
    {"#1c7ed6", "no frames", "seconds without frames",
     [](const DemoTimelineBin& b, int32_t) -> int64_t { return b.nSecondsNoFrames; }},
    {"#1c7ed6", "frames lost", "frames lost",
     [](const DemoTimelineBin& b, int32_t) -> int64_t { return b.nFramesLost; }},
    {"#1c7ed6", "Burst errors", "Burst error events",
     [](const DemoTimelineBin& b, int32_t) -> int64_t { return b.nBurstErrorEvents; }},
    {"#2b8a3e", "layer 1 down", "layer 1 polls not up",
     [](const DemoTimelineBin& b, int32_t) -> int64_t { return b.nLayer1Down; }},
};

// An event's text, with its time in UTC when the driver's time is known.
std::string DemoEventItem(const std::string& text, uint64_t nTime) {
    std::chrono::system_clock::time_point when;
    // A time of 0 stands for unknown and is tested first, so the conversion is not tried on it. A
    // time before 1970 also gives the text without a time.
    if (nTime == 0 || !DemoDriverTimePoint(nTime, &when)) return "<li>" + DemoMarkupText(text) + "</li>\n";
    return "<li>" + DemoMarkupText(text) + " <span class=\"note\">(" + DemoResultsIsoTime(when) + ")</span></li>\n";
}

// Lays out the drawing from top to bottom: a band of rows for each Li, a dividing line, the host's
// rows and the axis. The legend, the note and the list of events follow it.
void DemoHtmlTimeline(const DemoRunFigures& f, std::string* pHtml) {
    std::string& html = *pHtml;
    const DemoTimeline& t = f.timeline;
    html += "<section><h2>Timeline</h2>\n";
    // Protects the divisions by the bin length in DemoTimelineRow. The section is closed here,
    // since the return skips the rest, the list of events included.
    if (t.nBinSeconds == 0 || t.bins.empty()) {
        html += "<p class=\"note\">The timeline is recorded during an unattended run (/X).</p></section>\n";
        return;
    }
    constexpr int32_t kPlotWidth = static_cast<int32_t>(kTimelineWidth);
    constexpr int32_t kRow = 4;           // one kind of count of one Li
    constexpr int32_t kLiKindCount = static_cast<int32_t>(sizeof(kLiKinds) / sizeof(kLiKinds[0]));
    // Four rows of 4 units and 4 of space: 20 units for each Li.
    constexpr int32_t kLiRows = kLiKindCount * kRow + 4;
    constexpr int32_t kHostRow = 7;
    // Distance from one host row to the next: 7 units of mark and 4 of space.
    constexpr int32_t kHostPitch = 11;
    // 20 + 8 x 20 + 6 = 186, which leaves the dividing line room above the first host row.
    const int32_t nHostTop = kGridTop + kLiCount * kLiRows + 6;
    // Seven host rows of 11 units and 2 of space put the axis at 186 + 77 + 2 = 265.
    const int32_t nAxis = nHostTop + static_cast<int32_t>(sizeof(kHostKinds) / sizeof(kHostKinds[0])) * kHostPitch + 2;
    // The 16 units below the axis hold the tick labels, whose baseline is at nAxis + 13.
    const int32_t nHeight = nAxis + 16;
    // The axis spans the seconds run; a bin is as wide as its seconds.
    const uint64_t nSpan = t.nSeconds > 0 ? t.nSeconds : 1;
    // nSpan is at least 1, so this holds even when no second has been recorded. In an hour with
    // bins of 60 s a bin is 640 x 60 / 3600, about 10.67 units wide.
    const double dBinWidth = kTimelineWidth * static_cast<double>(t.nBinSeconds) / static_cast<double>(nSpan);
    html += "<div class=\"wide\"><svg id=\"timeline\" viewBox=\"0 0 " + std::to_string(kPlotLeft + kPlotWidth + 16) +
            " " + std::to_string(nHeight) + "\" role=\"img\" aria-label=\"timeline of the run\">\n";
    // The frame reaches from y 16 down to the axis and is drawn first, as everything else lies on
    // it.
    html += "<rect x=\"" + std::to_string(kPlotLeft) + "\" y=\"" + std::to_string(kGridTop - 4) + "\" width=\"" +
            std::to_string(kPlotWidth) + "\" height=\"" + std::to_string(nAxis - kGridTop + 4) +
            "\" fill=\"#fafbfc\" stroke=\"#d9dde5\"/>\n";
    for (int32_t li = 0; li < kLiCount; ++li) {
        const int32_t y = kGridTop + li * kLiRows;
        const std::string name = "Li " + std::to_string(li);
        // Every other Li's band shaded, its name in the middle of it: a mark is seen to be of its Li.
        if (li % 2 == 1) {
            // Starts 2 units above the rows and is as high as the pitch: Li 1 has its rows from y
            // 40 to 56 and its band from 38 to 58. The fill is opaque, so it must come before the
            // marks.
            html += "<rect x=\"" + std::to_string(kPlotLeft) + "\" y=\"" + std::to_string(y - 2) + "\" width=\"" +
                    std::to_string(kPlotWidth) + "\" height=\"" + std::to_string(kLiRows) + "\" fill=\"#eef0f3\"/>";
        }
        html += "<text x=\"" + std::to_string(kPlotLeft - 6) + "\" y=\"" +
                std::to_string(y + kLiKindCount * kRow / 2 + 4) + "\" text-anchor=\"end\">" + name + "</text>";
        for (int32_t k = 0; k < kLiKindCount; ++k) {
            const TimelineKind& kind = kLiKinds[k];
            // The name was drawn once for the whole band, so the row is told not to repeat it and
            // uses it in the tooltips alone.
            DemoTimelineRow(&html, y + k * kRow, kRow, t, dBinWidth, kind.pszColour, name, false, kind.pfnValue, li,
                            kind.pszWhat);
        }
    }
    int32_t y = nHostTop;
    for (const TimelineKind& kind : kHostKinds) {
        DemoTimelineRow(&html, y, kHostRow, t, dBinWidth, kind.pszColour, kind.pszLabel, true, kind.pfnValue, 0,
                        kind.pszWhat);
        y += kHostPitch;
    }
    html += "<line x1=\"" + std::to_string(kPlotLeft) + "\" x2=\"" + std::to_string(kPlotLeft + kPlotWidth) +
            "\" y1=\"" + std::to_string(nHostTop - 3) + "\" y2=\"" + std::to_string(nHostTop - 3) +
            "\" stroke=\"#adb5bd\"/>\n";
    // A tick stands where the time it names is: a quarter of the span, rounded down to a whole second.
    for (int32_t q = 0; q <= 4; ++q) {
        // Whole-number division: a span of 10 s gives ticks at 0, 2, 5, 7 and 10 s.
        const uint64_t nTick = nSpan * static_cast<uint64_t>(q) / 4;
        // Placed by the rounded time and not by the quarter itself: 7 of 10 s lie at 84 + 448 =
        // 532, so the label and the marks agree.
        const double x = kPlotLeft + kPlotWidth * static_cast<double>(nTick) / static_cast<double>(nSpan);
        // The line crosses the whole plot and ends 3 units below the axis. The first label starts
        // at its tick and the last one ends there, which keeps both within the drawing.
        html += "<line x1=\"" + DemoNumber(x, 1) + "\" x2=\"" + DemoNumber(x, 1) + "\" y1=\"" +
                std::to_string(kGridTop - 4) + "\" y2=\"" + std::to_string(nAxis + 3) +
                "\" stroke=\"#adb5bd\" stroke-width=\"0.5\"/><text x=\"" + DemoNumber(x, 1) + "\" y=\"" +
                std::to_string(nAxis + 13) + "\" text-anchor=\"" + (q == 0 ? "start" : q == 4 ? "end" : "middle") +
                "\">" + DemoDuration(nTick) + "</text>";
    }
    html += "\n</svg></div>\n<div class=\"legend\">";
    for (const TimelineKind& kind : kLiKinds) html += DemoLegendKey(kind.pszColour, kind.pszLabel);
    // The colour repeats that of the host rows in kHostKinds and has to be changed along with it.
    html += DemoLegendKey("#1c7ed6", "host events") + "</div>\n";
    html += "<p class=\"note\">" + std::to_string(t.nSeconds) + " seconds from the start of the unattended run, " +
            DemoDuration(t.nBinSeconds) + " a mark; the stronger a mark, the more of its seconds. Each Li's rows: "
            "ES, SES, UAS, its line events; below them the host's and the layer 1 polls'.</p>\n";
    // Either kind of event is enough to open the list; with neither, no empty list is written.
    if (!f.lineEvents.empty() || !f.firstBurstError.empty()) {
        html += "<ul>\n";
        for (const DemoLineEvent& event : f.lineEvents) {
            html += DemoEventItem("Li " + std::to_string(event.nLi) + " " + event.what, event.nTime);
        }
        // The first Burst error comes after the line events whatever its time; the list is not
        // sorted here.
        if (!f.firstBurstError.empty()) html += DemoEventItem(f.firstBurstError, f.nFirstBurstErrorTime);
        html += "</ul>\n";
    }
    html += "</section>\n";
}

// What an INVALID verdict means for the reader: the board was not judged, the run is to be repeated.
void DemoHtmlRerun(const DemoRunFigures& f, std::string* pHtml) {
    // Any other verdict adds nothing, so DemoResultsHtml can call this without a test of its own.
    if (std::strcmp(f.pszVerdict, "invalid") != 0) return;
    // The first finding decides which advice is given, so the order of f.findings matters. The
    // test for an empty list must come first, as front() needs an element; without findings the
    // text about the host is used.
    const bool bSetup = !f.findings.empty() && f.findings.front().culprit == DemoCulprit::kSetup;
    *pHtml += std::string("<p class=\"rerun\" id=\"rerun\">") +
              (bSetup ? "The setup, not the board, kept this run from measuring: the board was not judged. Set it "
                        "right and repeat the run."
                      : "The host, not the board, fell behind: the board was not judged. Repeat the run, on a host "
                        "with less load or with realtime scheduling.") +
              "</p>\n";
}

}  // namespace

// Builds the whole page in memory and returns it; the figures are only read. Each section function
// appends a complete section, so their calls can be reordered without breaking the markup.
std::string DemoResultsHtml(const DemoRunFigures& f) {
    const std::string verdict = DemoVerdictWord(f.pszVerdict);
    // The character set is declared ahead of the title, so a browser knows it before it meets any
    // text of the run.
    std::string html = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
    html += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
    // The parts are joined first and escaped together, so text from the figures cannot end the
    // title or open a tag.
    html += "<title>" + DemoMarkupText(verdict + " - VornBurstUsb " + f.pszTest + " test, " +
                                       DemoResultsIsoTime(f.start)) + "</title>\n";
    html += kStyle;
    html += "</head>\n<body>\n<header>\n<h1>VornBurstUsb " + DemoMarkupText(f.pszTest) + " test</h1>\n";
    html += "<p class=\"who\">" +
            DemoMarkupText("board " + std::to_string(f.nBoardNumber) + ", serial " +
                           (f.serial.empty() ? std::string("not read") : f.serial) + ", host " +
                           (f.host.empty() ? std::string("not known") : f.host) + " - " + DemoLineSettingsText(f) +
                           " - " + DemoResultsIsoTime(f.start)) + "</p>\n";
    // The class is chosen from the raw verdict, which DemoVerdictClass compares letter by letter,
    // while the reader sees the word made by DemoVerdictWord.
    html += std::string("<p class=\"verdict ") + DemoVerdictClass(f.pszVerdict) + "\" id=\"verdict\">" +
            DemoMarkupText(verdict) + "</p>\n";
    // Not a result yet: said as large as a verdict.
    const std::string notFinished = DemoRunNotFinishedText(f);
    // An empty text means there is nothing to add. Otherwise the large line stands beside the
    // verdict and does not replace it.
    if (!notFinished.empty()) {
        html += "<p class=\"verdict other\" id=\"unfinished\">not finished</p>\n<p class=\"note\">" +
                DemoMarkupText(notFinished) + "</p>\n";
    }
    DemoHtmlRerun(f, &html);
    // No list is opened without reasons. They are printed in their given order, each escaped on
    // its own.
    if (!f.reasons.empty()) {
        html += "<ul class=\"reasons\" id=\"reasons\">\n";
        for (const std::string& reason : f.reasons) html += "<li>" + DemoMarkupText(reason) + "</li>\n";
        html += "</ul>\n";
    }
    html += "</header>\n";
    DemoHtmlSeconds(f, &html);
    DemoHtmlHeatMap(f, &html);
    DemoHtmlTimeline(f, &html);
    DemoHtmlFacts(f, &html);
    html += "</body>\n</html>\n";
    return html;
}

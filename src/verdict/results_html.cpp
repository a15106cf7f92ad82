// The results as one self-contained HTML report, for people: verdict, facts, heat map, timeline.
// SPDX-License-Identifier: MIT
#include "verdict/results_html.h"
#include "verdict/results_text.h"

std::string DemoResultsHtml(const DemoRunFigures& f) {
    return "<!DOCTYPE html>\n<html><body><h1>" + DemoMarkupText(DemoVerdictWord(f.pszVerdict)) + "</h1></body></html>\n";
}

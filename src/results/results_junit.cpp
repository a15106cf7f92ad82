// The results as JUnit XML, for CI systems: one test suite for the run, one test case per part judged.
// SPDX-License-Identifier: MIT
#include "results/results_junit.h"
#include <cstdio>
#include <cstring>
#include <vector>
#include "burst/pattern_test.h"
#include "core/version.h"
#include "results/results_text.h"

namespace {

constexpr int32_t kCaseCount = 11;

struct JunitCase {
    std::string name;
    std::vector<std::string> reasons;
    std::string type;          // the kind of its first finding, as the failure's type
    bool bSkipped;
    std::string skippedWhy;
};

bool DemoLiMeasuredFault(const DemoRunFigures& f, int32_t nLi) {
    if (f.layer1Down[nLi] + f.layer1Unread[nLi] > 0) return true;
    return f.pTest->pfnLiFault(f, nLi);
}

std::string DemoSeconds(double dSeconds) {
    char szText[32];
    std::snprintf(szText, sizeof(szText), "%.3f", dSeconds < 0 ? 0.0 : dSeconds);
    return szText;
}

// The type of a Li's fault that no named reason holds: the kind of the first finding about the Li, else
// of the first pattern errors counted over the cells, else the verdict.
std::string DemoLiFaultType(const DemoRunFigures& f, int32_t nLi) {
    for (const DemoFinding& finding : f.findings) {
        if (DemoJunitCaseOf(finding) == nLi) return DemoFindingRuleOf(finding.kind).pszName;
    }
    for (const DemoFinding& finding : f.findings) {
        const DemoFindingRule& rule = DemoFindingRuleOf(finding.kind);
        if (rule.tally == DemoFindingTally::kPattern) return rule.pszName;
    }
    return f.pszVerdict;
}

std::string DemoProperty(const char* pszName, const std::string& value) {
    return std::string("    <property name=\"") + pszName + "\" value=\"" + DemoMarkupText(value) + "\"/>\n";
}

// The serial as one part of a dotted class name: what is not a letter, digit, '-' or '_' becomes '_'
// (a '.' would split the board in two), "unread" when start-up did not read it.
std::string DemoClassPart(const std::string& serial) {
    if (serial.empty()) return "unread";
    std::string part = serial;
    for (char& c : part) {
        const bool bKept = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '_';
        if (!bKept) c = '_';
    }
    return part;
}

}  // namespace

std::string DemoJunitBoardName(const DemoRunFigures& f) {
    return "board" + std::to_string(f.nBoardNumber) + "." + DemoClassPart(f.serial);
}

int32_t DemoJunitCaseOf(const DemoFinding& finding) {
    switch (DemoFindingRuleOf(finding.kind).part) {
    case DemoFindingPart::kLi:
    case DemoFindingPart::kLiEvent:
        // A Li the board does not have is no case of its own: the host's.
        return finding.nLi >= 0 && finding.nLi < kLiCount ? finding.nLi : kJunitCaseHost;
    case DemoFindingPart::kLisNamed: return kJunitCaseLisNamed;
    case DemoFindingPart::kFrameRef: return kJunitCaseFrameRef;
    case DemoFindingPart::kDriver: return kJunitCaseDriver;
    default: return kJunitCaseHost;
    }
}

std::string DemoResultsJunit(const DemoRunFigures& f) {
    const bool bInvalid = std::strcmp(f.pszVerdict, "invalid") == 0;
    const bool bTestOff = std::strcmp(f.pszVerdict, "none") == 0;
    JunitCase cases[kCaseCount]{};
    for (int32_t i = 0; i < kLiCount; ++i) cases[i].name = "Li " + std::to_string(i);
    cases[kJunitCaseFrameRef].name = "frame reference";
    cases[kJunitCaseHost].name = "host";
    cases[kJunitCaseDriver].name = "driver calls";

    // Every finding the verdict names lands in the case of its kind; the line events past the named ones
    // name no Li: they go with the Li cases that begin with a Li's own events.
    std::vector<std::string> moreLineEvents;
    const char* pszMoreLineEventsType = nullptr;
    bool bNamedEvents[kLiCount] = {};
    const size_t nNamed = DemoFindingsNamed(f.findings);
    for (size_t n = 0; n < nNamed; ++n) {
        const DemoFinding& finding = f.findings[n];
        const int32_t nCase = DemoJunitCaseOf(finding);
        const char* pszKind = DemoFindingRuleOf(finding.kind).pszName;
        if (nCase == kJunitCaseLisNamed) {
            moreLineEvents.push_back(DemoFindingText(finding));
            if (pszMoreLineEventsType == nullptr) pszMoreLineEventsType = pszKind;
            continue;
        }
        if (cases[nCase].type.empty()) cases[nCase].type = pszKind;
        if (nCase < kLiCount && cases[nCase].reasons.empty()) {
            bNamedEvents[nCase] = DemoFindingRuleOf(finding.kind).part == DemoFindingPart::kLiEvent;
        }
        cases[nCase].reasons.push_back(DemoFindingText(finding));
    }
    for (int32_t i = 0; i < kLiCount; ++i) {
        if (bNamedEvents[i]) cases[i].reasons.insert(cases[i].reasons.end(), moreLineEvents.begin(), moreLineEvents.end());
        if (bNamedEvents[i] && pszMoreLineEventsType != nullptr && cases[i].type.empty()) {
            cases[i].type = pszMoreLineEventsType;
        }
        // A fault of the Li that no reason names (its errors counted over all cells in one reason): of
        // the kind of the first finding about the Li, else of the pattern's errors.
        if (cases[i].reasons.empty() && !bTestOff && DemoLiMeasuredFault(f, i)) {
            cases[i].type = DemoLiFaultType(f, i);
            cases[i].reasons.push_back(std::to_string(f.errorsPerLi[i]) + " " + f.pszTest + " errors on Li " +
                                       std::to_string(i));
        }
    }
    if (bTestOff) {
        // Nothing of the pattern was measured: its cases are skipped, with the verdict's reason.
        const std::string why = f.reasons.empty() ? "not measured" : f.reasons.front();
        for (int32_t i = 0; i <= kJunitCaseFrameRef; ++i) {
            cases[i].bSkipped = true;
            cases[i].skippedWhy = why;
            cases[i].reasons.clear();
        }
        cases[kJunitCaseHost].reasons.clear();
    }

    int32_t nFailures = 0;
    int32_t nErrors = 0;
    int32_t nSkipped = 0;
    for (int32_t i = 0; i < kCaseCount; ++i) {
        if (cases[i].bSkipped) {
            ++nSkipped;
        } else if (!cases[i].reasons.empty()) {
            if (i == kJunitCaseHost && bInvalid) {
                ++nErrors;
            } else {
                ++nFailures;
            }
        }
    }

    // A run that has not finished is no result: a case of its own says so as an error, so that no CI
    // system reads the file as passed (a kill leaves the last file written in place).
    const std::string notFinished = DemoRunNotFinishedText(f);
    const int32_t nCases = kCaseCount + (notFinished.empty() ? 0 : 1);
    if (!notFinished.empty()) ++nErrors;
    const std::string seconds = DemoSeconds(f.dSeconds);
    const std::string board = DemoJunitBoardName(f);
    const std::string className = "VornBurstUsb." + board + "." + f.pszTest;
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    xml += "<testsuite name=\"" + DemoMarkupText("VornBurstUsb." + board + " " + f.pszTest + " test") +
           "\" hostname=\"" + DemoMarkupText(f.host) + "\" tests=\"" +
           std::to_string(nCases) + "\" failures=\"" + std::to_string(nFailures) + "\" errors=\"" +
           std::to_string(nErrors) + "\" skipped=\"" + std::to_string(nSkipped) + "\" time=\"" + seconds +
           "\" timestamp=\"" + DemoResultsIsoTime(f.start) + "\">\n";
    xml += "  <properties>\n";
    xml += DemoProperty("version", DemoVersion());
    xml += DemoProperty("options", DemoArgumentsLine(f.arguments));
    xml += DemoProperty("board", f.board);
    xml += DemoProperty("board_number", std::to_string(f.nBoardNumber));
    xml += DemoProperty("serial", f.serial);
    xml += DemoProperty("host", f.host);
    xml += DemoProperty("line", DemoLineSettingsText(f));
    xml += DemoProperty("pattern", f.pTest->pfnLabel(f));
    xml += DemoProperty("verdict", f.pszVerdict);
    xml += DemoProperty("start", DemoResultsIsoTime(f.start));
    xml += DemoProperty("end", DemoResultsIsoTime(f.end));
    xml += DemoProperty("seconds_asked", std::to_string(f.nSecondsAsked));
    xml += "  </properties>\n";
    for (int32_t i = 0; i < kCaseCount; ++i) {
        const JunitCase& c = cases[i];
        xml += "  <testcase classname=\"" + DemoMarkupText(className) + "\" name=\"" + c.name + "\" time=\"" + seconds +
               "\"";
        if (!c.bSkipped && c.reasons.empty()) {
            xml += "/>\n";
            continue;
        }
        xml += ">\n";
        if (c.bSkipped) {
            xml += "    <skipped message=\"" + DemoMarkupText(c.skippedWhy) + "\"/>\n";
        } else {
            std::string message;
            std::string body;
            for (const std::string& reason : c.reasons) {
                message += (message.empty() ? "" : "; ") + reason;
                body += reason + "\n";
            }
            const char* pszElement = i == kJunitCaseHost && bInvalid ? "error" : "failure";
            const std::string type = c.type.empty() ? std::string(f.pszVerdict) : c.type;
            xml += std::string("    <") + pszElement + " type=\"" + DemoMarkupText(type) + "\" message=\"" +
                   DemoMarkupText(message) + "\">" + DemoMarkupText(body) + "</" + pszElement + ">\n";
        }
        xml += "  </testcase>\n";
    }
    if (!notFinished.empty()) {
        xml += "  <testcase classname=\"" + DemoMarkupText(className) + "\" name=\"run\" time=\"" + seconds + "\">\n";
        xml += "    <error type=\"" + DemoMarkupText(f.pszVerdict) + "\" message=\"" + DemoMarkupText(notFinished) +
               "\">" + DemoMarkupText(notFinished + "\n") + "</error>\n  </testcase>\n";
    }
    std::string verdict = "Verdict: " + DemoVerdictWord(f.pszVerdict);
    for (size_t i = 0; i < f.reasons.size(); ++i) verdict += (i == 0 ? ": " : "; ") + f.reasons[i];
    xml += "  <system-out>" + DemoMarkupText(verdict + "\n") + "</system-out>\n";
    xml += "</testsuite>\n";
    return xml;
}

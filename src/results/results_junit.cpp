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
    bool bSkipped;
    std::string skippedWhy;
};

// True when text is digits, then suffix: "3 frames lost".
bool DemoCountThen(const std::string& text, const char* pszSuffix) {
    size_t nDigits = 0;
    while (nDigits < text.size() && text[nDigits] >= '0' && text[nDigits] <= '9') ++nDigits;
    return nDigits > 0 && text.compare(nDigits, std::string::npos, pszSuffix) == 0;
}

// The Li a reason names ("Li 2 Loss of signal...", "2 gamma errors at Li 1 timeslot 2", "PRBS Li 3 not
// in pattern sync", "5 PRBS bit errors on Li 2"), -1 when it names none.
int32_t DemoLiOfReason(const std::string& reason) {
    size_t nAt = reason.rfind("Li ", 0) == 0 ? 0 : reason.find(" Li ");
    if (nAt == std::string::npos) return -1;
    if (nAt > 0) ++nAt;
    const size_t nDigit = nAt + 3;
    if (nDigit >= reason.size() || reason[nDigit] < '0' || reason[nDigit] > '7') return -1;
    if (nDigit + 1 < reason.size() && reason[nDigit + 1] != ' ') return -1;
    return reason[nDigit] - '0';
}

bool DemoLiMeasuredFault(const DemoRunFigures& f, int32_t nLi) {
    if (f.layer1Down[nLi] + f.layer1Unread[nLi] > 0) return true;
    return f.pTest->pfnLiFault(f, nLi);
}

std::string DemoSeconds(double dSeconds) {
    char szText[32];
    std::snprintf(szText, sizeof(szText), "%.3f", dSeconds < 0 ? 0.0 : dSeconds);
    return szText;
}

std::string DemoProperty(const char* pszName, const std::string& value) {
    return std::string("    <property name=\"") + pszName + "\" value=\"" + DemoMarkupText(value) + "\"/>\n";
}

}  // namespace

int32_t DemoJunitCaseOfReason(const std::string& reason) {
    if (DemoCountThen(reason, " frame reference ids did not rise") || DemoCountThen(reason, " frames lost")) {
        return kJunitCaseFrameRef;
    }
    if (DemoCountThen(reason, " ERROR lines")) return kJunitCaseDriver;
    const int32_t nLi = DemoLiOfReason(reason);
    return nLi >= 0 ? nLi : kJunitCaseHost;
}

std::string DemoResultsJunit(const DemoRunFigures& f) {
    const bool bInvalid = std::strcmp(f.pszVerdict, "invalid") == 0;
    const bool bTestOff = std::strcmp(f.pszVerdict, "none") == 0;
    JunitCase cases[kCaseCount]{};
    for (int32_t i = 0; i < kLiCount; ++i) cases[i].name = "Li " + std::to_string(i);
    cases[kJunitCaseFrameRef].name = "frame reference";
    cases[kJunitCaseHost].name = "host";
    cases[kJunitCaseDriver].name = "driver calls";

    // Every reason lands in one case; "N more line events" names no Li: it goes with the Li cases whose
    // events were named.
    std::vector<std::string> moreLineEvents;
    for (const std::string& reason : f.reasons) {
        if (DemoCountThen(reason, " more line events")) {
            moreLineEvents.push_back(reason);
            continue;
        }
        cases[DemoJunitCaseOfReason(reason)].reasons.push_back(reason);
    }
    for (int32_t i = 0; i < kLiCount; ++i) {
        const bool bNamedEvents = !cases[i].reasons.empty() && cases[i].reasons.front().rfind("Li ", 0) == 0;
        if (bNamedEvents) cases[i].reasons.insert(cases[i].reasons.end(), moreLineEvents.begin(), moreLineEvents.end());
        // A fault of the Li that no reason names (its errors counted over all cells in one reason).
        if (cases[i].reasons.empty() && !bTestOff && DemoLiMeasuredFault(f, i)) {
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

    const std::string seconds = DemoSeconds(f.dSeconds);
    const std::string className = std::string("VornBurstUsb.") + f.pszTest;
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    xml += "<testsuite name=\"" + DemoMarkupText(std::string("VornBurstUsb ") + f.pszTest + " test") + "\" tests=\"" +
           std::to_string(kCaseCount) + "\" failures=\"" + std::to_string(nFailures) + "\" errors=\"" +
           std::to_string(nErrors) + "\" skipped=\"" + std::to_string(nSkipped) + "\" time=\"" + seconds +
           "\" timestamp=\"" + DemoResultsIsoTime(f.start) + "\">\n";
    xml += "  <properties>\n";
    xml += DemoProperty("version", DemoVersion());
    xml += DemoProperty("options", DemoArgumentsLine(f.arguments));
    xml += DemoProperty("board", f.board);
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
            xml += std::string("    <") + pszElement + " type=\"" + DemoMarkupText(f.pszVerdict) + "\" message=\"" +
                   DemoMarkupText(message) + "\">" + DemoMarkupText(body) + "</" + pszElement + ">\n";
        }
        xml += "  </testcase>\n";
    }
    std::string verdict = "Verdict: " + DemoVerdictWord(f.pszVerdict);
    for (size_t i = 0; i < f.reasons.size(); ++i) verdict += (i == 0 ? ": " : "; ") + f.reasons[i];
    xml += "  <system-out>" + DemoMarkupText(verdict + "\n") + "</system-out>\n";
    xml += "</testsuite>\n";
    return xml;
}

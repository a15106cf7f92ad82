// SPDX-License-Identifier: MIT
// The results files in their three formats: the format by the name, JUnit XML against the schema Jenkins
// reads, the report's HTML, the timeline's bins, and a run that writes all three.
#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include "core/options.h"
#include "core/switches.h"
#include "support/e2e.h"
#include "results/results_html.h"
#include "results/results_junit.h"
#include "results/results_text.h"
#include "measure/run_timeline.h"
#include "judge/verdict.h"
#ifndef _WIN32
#include <nlohmann/json.hpp>
#endif

namespace {

DemoRunFigures FailedFigures() {
    DemoRunFigures f{};
    f.pszTest = "gamma";
    f.dSeconds = 5.0;
    f.bTestOn = 1;
    f.nFramesChecked = 40000;
    f.bReceiving = 1;
    f.errorsPerPosition[17] = 2;
    f.errorsPerLi[1] = 2;
    f.nErrorsTotal = 2;
    f.arguments = {"/TU", "/X5", "/Rr<&\">.xml", "\xff"};
    DemoVerdictJudge(&f);
    return f;
}

// Whether xmllint takes text as valid against our copy of the Jenkins JUnit schema; skips without it.
bool XmlValid(const std::string& text, std::string* pWhy) {
    const std::string dir = MakeTempDir();
    WriteFileText(dir + "/r.xml", text);
    const std::string command = "xmllint --noout --schema '" VORN_E2E_DIR "/junit-jenkins.xsd' '" + dir +
                                "/r.xml' >'" + dir + "/lint.txt' 2>&1";
    const bool bValid = std::system(command.c_str()) == 0;
    *pWhy = ReadFileText(dir + "/lint.txt");
    return bValid;
}

bool HaveXmllint() { return std::system("command -v xmllint >/dev/null 2>&1") == 0; }

}  // namespace

TEST(ResultsFormats, FormatFollowsTheExtensionInEitherCase) {
    const struct {
        const char* pszPath;
        ResultsFormat format;
    } kCases[] = {
        {"r.json", ResultsFormat::kJson},  {"r", ResultsFormat::kJson},         {"r.txt", ResultsFormat::kJson},
        {"r.xml", ResultsFormat::kJunit},  {"R.XML", ResultsFormat::kJunit},    {"r.html", ResultsFormat::kHtml},
        {"r.HTM", ResultsFormat::kHtml},   {"d.xml/r", ResultsFormat::kJson},   {"r.xmlx", ResultsFormat::kJson},
        {"r.html.json", ResultsFormat::kJson}, {"d\\r.xml", ResultsFormat::kJunit},
    };
    for (const auto& c : kCases) EXPECT_EQ(c.format, DemoResultsFormatOf(c.pszPath)) << c.pszPath;
}

TEST(ResultsFormats, RGivenOncePerFormatKeepsEachAndALaterOneOfAFormatReplacesIt) {
    DemoOptions options;
    DemoSetDefaultOptions(&options);
    std::vector<std::string> args = {"/RRun.json", "-rRun.xml", "/Rsub/Run.HTML", "/Rlast.xml"};
    for (std::string& arg : args) ASSERT_EQ(SwitchError::kNone, DemoParseSwitch(&options, arg.data())) << arg;
    EXPECT_STREQ("Run.json", options.szResultsFile);
    EXPECT_STREQ("last.xml", options.szMoreResultsFiles[0]);
    EXPECT_STREQ("sub/Run.HTML", options.szMoreResultsFiles[1]);
    DemoSetDefaultOptions(&options);
    EXPECT_STREQ("", options.szMoreResultsFiles[0]);
    EXPECT_STREQ("", options.szMoreResultsFiles[1]);
}

TEST(ResultsFormats, MarkupTextEscapesAndReplacesWhatIsNotUtf8) {
    const struct {
        std::string in;
        std::string out;
    } kCases[] = {
        {"a<b>&\"c'", "a&lt;b&gt;&amp;&quot;c&#39;"},
        {"caf\xc3\xa9 \xe2\x82\xac", "caf\xc3\xa9 \xe2\x82\xac"},
        {"x\xffy", "x\xef\xbf\xbdy"},
        {"\xc0\xaf", "\xef\xbf\xbd\xef\xbf\xbd"},            // overlong '/'
        {"\xed\xa0\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},  // a surrogate
        {"\xe2\x82", "\xef\xbf\xbd\xef\xbf\xbd"},            // cut short
        {std::string("a\x01\x7f", 3), "a\xef\xbf\xbd\xef\xbf\xbd"},
        {"a\tb\nc", "a&#9;b&#10;c"},
    };
    for (const auto& c : kCases) EXPECT_EQ(c.out, DemoMarkupText(c.in)) << c.in;
}

TEST(ResultsJunit, EachReasonLandsInTheCaseItBelongsTo) {
    const struct {
        const char* pszReason;
        int32_t nCase;
    } kCases[] = {
        {"2 gamma errors at Li 1 timeslot 2", 1},
        {"Li 2 Loss of signal at 01-02 03:04:05.006", 2},
        {"Li 0 layer 1 down in 3 of 5 polls", 0},
        {"PRBS Li 3 not in pattern sync", 3},
        {"5 PRBS bit errors on Li 7", 7},
        {"3 PRBS sync losses on Li 6", 6},
        {"3 frames lost", kJunitCaseFrameRef},
        {"4 frame reference ids did not rise", kJunitCaseFrameRef},
        {"12 ERROR lines", kJunitCaseDriver},
        {"2 receive overruns", kJunitCaseHost},
        {"1 transmit underruns", kJunitCaseHost},
        {"2 seconds with no frames checked", kJunitCaseHost},
        {"1 Burst error events, the first Burst receive overrun at 01-02 03:04:05.006", kJunitCaseHost},
        {"the host fell behind: 3 receive overruns, 24 frames lost", kJunitCaseHost},
        {"300 gamma errors in 12 of 256 cells", kJunitCaseHost},
    };
    for (const auto& c : kCases) EXPECT_EQ(c.nCase, DemoJunitCaseOfReason(c.pszReason)) << c.pszReason;
}

TEST(ResultsJunit, FailedInvalidAndNotRunRunsMapToFailureErrorAndSkipped) {
    DemoRunFigures failed = FailedFigures();
    DemoRunFigures invalid = FailedFigures();
    invalid.errorsPerPosition[17] = 0;
    invalid.errorsPerLi[1] = 0;
    invalid.nErrorsTotal = 0;
    invalid.pszVerdict = "invalid";
    invalid.reasons = {"the host fell behind: 3 receive overruns"};
    DemoRunFigures off = FailedFigures();
    off.bTestOn = 0;
    DemoVerdictJudge(&off);
    const struct {
        const char* pszName;
        const DemoRunFigures* pFigures;
        const char* pszCounts;
        const char* pszOutcome;
    } kCases[] = {
        {"fail", &failed, "tests=\"11\" failures=\"1\" errors=\"0\" skipped=\"0\"",
         "name=\"Li 1\" time=\"5.000\">\n    <failure type=\"fail\" message=\"2 gamma errors at Li 1 timeslot 2\">"},
        {"invalid", &invalid, "tests=\"11\" failures=\"0\" errors=\"1\" skipped=\"0\"",
         "name=\"host\" time=\"5.000\">\n    <error type=\"invalid\" message=\"the host fell behind: 3 receive "
         "overruns\">"},
        {"none", &off, "tests=\"11\" failures=\"0\" errors=\"0\" skipped=\"9\"",
         "name=\"Li 1\" time=\"5.000\">\n    <skipped message=\"the gamma test is not running\"/>"},
    };
    for (const auto& c : kCases) {
        const std::string xml = DemoResultsJunit(*c.pFigures);
        EXPECT_NE(std::string::npos, xml.find(c.pszCounts)) << c.pszName << "\n" << xml;
        EXPECT_NE(std::string::npos, xml.find(c.pszOutcome)) << c.pszName << "\n" << xml;
        // The arguments' markup and bytes that are not UTF-8 never break the file.
        EXPECT_NE(std::string::npos, xml.find("value=\"/TU /X5 /Rr&lt;&amp;&quot;&gt;.xml \xef\xbf\xbd\"")) << xml;
        if (!HaveXmllint()) continue;
        std::string why;
        EXPECT_TRUE(XmlValid(xml, &why)) << c.pszName << "\n" << why << xml;
    }
}

TEST(ResultsHtml, SelfContainedWithEveryTextOfTheRunEscaped) {
    DemoRunFigures f = FailedFigures();
    f.reasons.push_back("Li 2 <script>alert(1)</script> & \xfe");
    f.board = "serial <b>";
    f.lineEvents = {"Li 2 \"LOS\" at 01-02"};
    f.timeline.nBinSeconds = 4096;
    f.timeline.nSeconds = 604800;
    f.timeline.bins.assign(148, DemoTimelineBin{});
    f.timeline.bins[100].ses[5] = 4096;
    f.timeline.bins[147].nBurstErrorEvents = 3;
    const std::string html = DemoResultsHtml(f);
    EXPECT_EQ(std::string::npos, html.find("<script")) << html;
    EXPECT_EQ(std::string::npos, html.find("<b>")) << html;
    EXPECT_NE(std::string::npos, html.find("<li>Li 2 &lt;script&gt;alert(1)&lt;/script&gt; &amp; \xef\xbf\xbd</li>"));
    EXPECT_NE(std::string::npos, html.find("/Rr&lt;&amp;&quot;&gt;.xml \xef\xbf\xbd"));
    EXPECT_NE(std::string::npos, html.find("serial &lt;b&gt;"));
    EXPECT_NE(std::string::npos, html.find("Li 2 &quot;LOS&quot; at 01-02"));
    // Nothing from the network, nothing to run; printed on A4 and laid out for a phone.
    for (const char* pszNot : {"http:", "https:", "src=", "@import", "<link"}) {
        EXPECT_EQ(std::string::npos, html.find(pszNot)) << pszNot;
    }
    EXPECT_NE(std::string::npos, html.find("@media print"));
    EXPECT_NE(std::string::npos, html.find("size: A4"));
    EXPECT_NE(std::string::npos, html.find("name=\"viewport\""));
    // The week's marks at their time, with their counts on hover.
    EXPECT_NE(std::string::npos, html.find("<title>Li 5, 4 d 17 h to 4 d 18 h: 4096 severely errored seconds</title>"))
        << html;
    EXPECT_NE(std::string::npos, html.find(": 3 host events")) << html;
    EXPECT_NE(std::string::npos, html.find(">7 d 0 h</text>")) << html;
    EXPECT_LT(html.size(), 200000u);
}

TEST(ResultsTimeline, AWeekFitsItsBinsAndKeepsEverySecond) {
    DemoTimeline timeline{};
    DemoTimelineBin second{};
    second.es[3] = 1;
    second.nLineEvents = 1;
    constexpr uint64_t kWeek = 604800;
    for (uint64_t n = 0; n < kWeek; ++n) DemoTimelineAdd(&timeline, second, 1);
    // A late tick covers several seconds at once.
    DemoTimelineAdd(&timeline, second, 7);
    EXPECT_EQ(kWeek + 7, timeline.nSeconds);
    EXPECT_EQ(4096u, timeline.nBinSeconds);
    ASSERT_LE(timeline.bins.size(), static_cast<size_t>(kTimelineBins));
    int64_t nEs = 0;
    uint64_t nEvents = 0;
    for (const DemoTimelineBin& bin : timeline.bins) {
        nEs += bin.es[3];
        nEvents += bin.nLineEvents;
        EXPECT_EQ(0, bin.es[2]);
    }
    EXPECT_EQ(static_cast<int64_t>(kWeek + 1), nEs);
    EXPECT_EQ(kWeek + 1, nEvents);
    // Every full bin holds its seconds; the first second is in the first bin.
    EXPECT_EQ(4096, timeline.bins.front().es[3]);
}

TEST(ResultsFilesE2e, OneRunWritesJsonJunitAndHtmlThatAgree) {
    E2eOptions options;
    options.args = {"/TU", "/X5", "/Rr.json", "/Rr.xml", "/Rr.html"};
    options.scenario = "rx 300 flip 17 0x01\n";
    options.nTimeoutMs = 60000;
    const E2eResult run = RunProgram(options);
    ExpectNoSanitizerReport(run);
    ASSERT_EQ(2, run.nExitStatus) << run.out;
    const std::string reason = "2 gamma errors at Li 1 timeslot 2";
    const std::string xml = ReadFileText(run.dir + "/r.xml");
    const std::string html = ReadFileText(run.dir + "/r.html");
    EXPECT_NE(std::string::npos, xml.find("<failure type=\"fail\" message=\"" + reason + "\">")) << xml;
    EXPECT_EQ(1u, CountOccurrences(xml, "<failure "));
    EXPECT_NE(std::string::npos, html.find("<p class=\"verdict fail\" id=\"verdict\">FAIL</p>")) << html;
    EXPECT_NE(std::string::npos, html.find("<li>" + reason + "</li>")) << html;
    EXPECT_NE(std::string::npos, html.find("<title>Li 1 TS 2: 2 errors</title>")) << html;
    // The timeline marks the errored second on Li 1 and nothing on any other Li.
    EXPECT_EQ(1u, CountOccurrences(html, " errored seconds</title>")) << html;
    EXPECT_NE(std::string::npos, html.find(": 1 errored seconds</title>")) << html;
    EXPECT_NE(std::string::npos, html.find("<title>Li 1, ")) << html;
    EXPECT_EQ(std::string::npos, html.find("severely errored seconds</title>")) << html;
#ifndef _WIN32
    const nlohmann::json json = nlohmann::json::parse(ReadFileText(run.dir + "/r.json"));
    EXPECT_EQ("fail", json["verdict"]);
    EXPECT_EQ((std::vector<std::string>{reason}), json["reasons"].get<std::vector<std::string>>());
    const std::string start = json["start"].get<std::string>();
    EXPECT_NE(std::string::npos, xml.find("timestamp=\"" + start + "\"")) << xml;
    EXPECT_NE(std::string::npos, html.find(start)) << html;
    if (HaveXmllint()) {
        std::string why;
        EXPECT_TRUE(XmlValid(xml, &why)) << why << xml;
    }
#endif
}

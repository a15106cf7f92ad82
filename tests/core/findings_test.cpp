// The table of finding kinds: every kind complete, its words, the order of the reasons.
// SPDX-License-Identifier: MIT
#include "core/findings.h"
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

// Every kind has its row: a name of its own for the results files, a culprit, a part, and a wording
// whose fields all fill in.
TEST(Findings, EveryKindHasANameACulpritAPartAndAWording) {
    std::set<std::string> names;
    for (int32_t i = 0; i < kFindingKinds; ++i) {
        const auto kind = static_cast<DemoFindingKind>(i);
        const DemoFindingRule& rule = DemoFindingRuleOf(kind);
        ASSERT_EQ(kind, rule.kind) << i;
        ASSERT_NE(nullptr, rule.pszName) << i;
        EXPECT_TRUE(names.insert(rule.pszName).second) << rule.pszName;
        EXPECT_NE(std::string(DemoCulpritName(rule.culprit)), "") << rule.pszName;
        EXPECT_LE(static_cast<int32_t>(rule.part), static_cast<int32_t>(DemoFindingPart::kDriver)) << rule.pszName;
        ASSERT_NE(nullptr, rule.pszWording) << rule.pszName;
        std::vector<DemoFinding> findings;
        DemoFindingAdd(&findings, kind, 1, 2, 3, "x");
        EXPECT_EQ(rule.culprit, findings.front().culprit) << rule.pszName;
        const std::string text = DemoFindingText(findings.front());
        EXPECT_FALSE(text.empty()) << rule.pszName;
        EXPECT_EQ(std::string::npos, text.find_first_of("{}")) << rule.pszName << ": " << text;
    }
}

// The words fill each field once, in one pass: a detail with braces of its own stays as it is.
TEST(Findings, WordsFillTheFieldsAndLeaveADetailsBracesAlone) {
    using K = DemoFindingKind;
    const struct {
        const char* pszText;
        DemoFindingKind kind;
        int32_t nLi;
        int32_t nTs;
        uint64_t nCount;
        const char* pszDetail;
    } kCases[] = {
        {"2 gamma errors at Li 1 timeslot 2", K::kGammaCell, 1, 2, 2, ""},
        {"27 gamma errors in 9 of 256 cells", K::kGammaCells, -1, -1, 27, "9 of 256"},
        {"PRBS Li 3 not in pattern sync", K::kPrbsNoSync, 3, -1, 0, ""},
        {"Li 4 layer 1 status not read in 9 of 9 polls", K::kLayer1Unread, 4, -1, 9, "9"},
        {"Li 2 code {n} at {li}", K::kLineEvent, 2, -1, 1, "code {n} at {li}"},
        {"the PRBS test is not running", K::kTestOff, -1, -1, 0, "PRBS"},
        {"SIGTERM ended the program", K::kAborted, -1, -1, 0, "SIGTERM ended the program"},
    };
    for (const auto& c : kCases) {
        std::vector<DemoFinding> findings;
        DemoFindingAdd(&findings, c.kind, c.nLi, c.nTs, c.nCount, c.pszDetail);
        EXPECT_EQ(c.pszText, DemoFindingText(findings.front()));
    }
}

// Sorted by place, kinds of one place in the order found; a kind with a verdict of its own is the only
// reason named.
TEST(Findings, SortKeepsTheOrderFoundWithinAPlaceAndAVerdictOfItsOwnStandsAlone) {
    using K = DemoFindingKind;
    std::vector<DemoFinding> findings;
    DemoFindingAdd(&findings, K::kErrorLines, -1, -1, 6);
    DemoFindingAdd(&findings, K::kLayer1Down, 3, -1, 2, "9");
    DemoFindingAdd(&findings, K::kLayer1Unread, 3, -1, 1, "9");
    DemoFindingAdd(&findings, K::kLayer1Down, 4, -1, 5, "9");
    DemoFindingAdd(&findings, K::kRxOverruns, -1, -1, 4);
    DemoFindingsSort(&findings);
    const std::vector<std::string> want = {"4 receive overruns", "Li 3 layer 1 down in 2 of 9 polls",
                                           "Li 3 layer 1 status not read in 1 of 9 polls",
                                           "Li 4 layer 1 down in 5 of 9 polls", "6 ERROR lines"};
    EXPECT_EQ(want, DemoFindingsReasons(findings));
    EXPECT_EQ(10u, DemoFindingsTally(findings, DemoFindingTally::kHost));
    EXPECT_EQ(8u, DemoFindingsTally(findings, DemoFindingTally::kLine));
    DemoFindingAdd(&findings, K::kTestOff, -1, -1, 0, "gamma");
    DemoFindingsSort(&findings);
    EXPECT_EQ(std::vector<std::string>{"the gamma test is not running"}, DemoFindingsReasons(findings));
    EXPECT_EQ(1u, DemoFindingsNamed(findings));
}

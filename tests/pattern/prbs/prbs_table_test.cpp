// The PRBS pattern table walked row by row: every row is taken by /P and the 'x' prompt, named by the
// prompt's texts, the usage text, the help and the docs, and runs clean end to end on the loop.
// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <cctype>
#include <string>
#include "core/options.h"
#include "core/switches.h"
#include "pattern/prbs/prbs_patterns.h"
#include "support/e2e.h"
#ifndef _WIN32
#include <nlohmann/json.hpp>
#endif

namespace {

const char kReadme[] = VORN_E2E_DIR "/../../README.md";
const char kManualPage[] = VORN_E2E_DIR "/../../docs/VornBurstUsb.1.in";

std::string Upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::string UsageText(void) {
    std::string text;
    for (const std::string& line : DemoPrbsUsageLines()) text += line;
    return text;
}

class PrbsTableRow : public ::testing::TestWithParam<int32_t> {
protected:
    const PrbsPatternDef& Row() const {
        int32_t nCount = 0;
        return DemoPrbsPatterns(&nCount)[GetParam()];
    }
};

TEST_P(PrbsTableRow, IsTakenAndNamedEverywhere) {
    const PrbsPatternDef& def = Row();
    const std::string answer = def.pszAnswer;
    EXPECT_EQ(def.nCode, DemoPrbsPatternFromAnswer(answer.c_str()));
    EXPECT_EQ(def.nCode, DemoPrbsPatternFromAnswer(Upper(answer).c_str()));
    EXPECT_EQ(&def, DemoPrbsPatternDef(def.nCode));
    DemoOptions options{};
    DemoSetDefaultOptions(&options);
    std::string arg = "/P" + answer;
    EXPECT_EQ(SwitchError::kNone, DemoParseSwitch(&options, arg.data())) << arg;
    EXPECT_EQ(def.nCode, options.nPrbsPattern) << arg;
    // The answers are listed where a user reads them: the invalid-pattern line, the prompt or the help,
    // the usage text; and the README's pattern table and the manual page.
    EXPECT_NE(std::string::npos, DemoPrbsAnswerList().find(answer));
    const std::string listed = def.pszPrompt != nullptr ? DemoPrbsPromptList() : DemoPrbsHelpList();
    EXPECT_NE(std::string::npos, listed.find(answer)) << listed;
    EXPECT_NE(std::string::npos, UsageText().find(Upper(answer))) << UsageText();
    EXPECT_NE(std::string::npos, ReadFileText(kReadme).find("| `" + answer + "` |")) << "README pattern table";
    EXPECT_NE(std::string::npos, ReadFileText(kManualPage).find("P" + Upper(answer))) << "manual page";
}

// The row as the unattended test on the loop (E1 framed, the default): every Li in sync, its bits
// checked, no error; the summary and the results file name the pattern.
TEST_P(PrbsTableRow, RunsCleanAsTheUnattendedTest) {
    const PrbsPatternDef& def = Row();
    E2eOptions options;
    options.args = {"/TU", "/X2", std::string("/P") + def.pszAnswer, "/Rresults.json"};
    options.nTimeoutMs = 120000;
    const E2eResult run = RunProgram(options);
    ExpectNoSanitizerReport(run);
    EXPECT_EQ(0, run.nExitStatus) << run.out;
    EXPECT_NE(std::string::npos, run.out.find("Verdict: PASS\n")) << run.out;
    EXPECT_NE(std::string::npos, run.out.find(std::string("  PRBS pattern          : ") + def.pszName + "\n")) << run.out;
#ifndef _WIN32
    const nlohmann::json json = nlohmann::json::parse(ReadFileText(run.dir + "/results.json"));
    EXPECT_EQ(def.pszName, json["prbs"]["pattern_name"].get<std::string>());
    ASSERT_EQ(8u, json["prbs"]["per_li"].size());
    for (const nlohmann::json& li : json["prbs"]["per_li"]) {
        EXPECT_EQ(true, li["sync"]);
        EXPECT_GT(li["bits"].get<unsigned long long>(), 0u);
        EXPECT_EQ(0u, li["bit_errors"].get<unsigned long long>());
    }
#endif
}

int32_t RowCount(void) {
    int32_t nCount = 0;
    DemoPrbsPatterns(&nCount);
    return nCount;
}

INSTANTIATE_TEST_SUITE_P(EveryRow, PrbsTableRow, ::testing::Range(0, RowCount()),
                         [](const ::testing::TestParamInfo<int32_t>& row) {
                             int32_t nCount = 0;
                             return std::string("P") + DemoPrbsPatterns(&nCount)[row.param].pszAnswer;
                         });

// The texts made from the table read as they always did.
TEST(PrbsTable, TextsMadeFromTheTable) {
    EXPECT_EQ("15, 11, 20, 23, QRSS, 1in8 or 3in24", DemoPrbsAnswerList());
    EXPECT_EQ("15 = 2^15-1 per Li, 11 = 2^11-1 per timeslot", DemoPrbsPromptList());
    EXPECT_EQ("20, 23 (2^20-1, 2^23-1), QRSS, 1in8, 3in24", DemoPrbsHelpList());
    EXPECT_EQ(" /P[15|11]    : PRBS pattern of the unattended test instead of the gamma test, and of 'x'\n"
              " /P[20|23]    : PRBS pattern 2^20-1 or 2^23-1 (ITU-T O.150) per Li, as /P15\n"
              " /P[QRSS|1IN8|3IN24] : QRSS (O.150, at most 14 zeros) or the T1 fixed words 1-in-8, 3-in-24, per Li\n",
              UsageText());
}

}  // namespace

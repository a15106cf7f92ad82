// The end-to-end transcripts: each folder under tests/e2e/ is one run of the program against the
// virtual board, read and checked by this one runner. A folder holds
//   keys       the bytes on standard input, exactly (no line end is added)
//   console    what the console shows after the start-up's help line, up to the quit key's echo
//   log        (optional) the same for the log
//   args       (optional) the program's arguments, one a line; /TU when absent
//   scenario   (optional) the virtual board's scenario
//   exit       (optional) the exit status; 0 when absent
// console and log are compared as the start of what the run showed; each failure's ERROR line and exit
// question stand there as "<ERROR>", whatever the board's code and text.
#include <gtest/gtest.h>
#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>
#include "support/e2e.h"

namespace {

std::vector<std::string> CaseNames() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(VORN_E2E_DIR)) {
        if (entry.is_directory()) names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool HasFile(const std::string& path) { return std::filesystem::exists(path); }

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        if (!line.empty()) lines.push_back(line);
    }
    return lines;
}

void ExpectStartsWith(const std::string& want, const std::string& text, const char* pszWhat) {
    EXPECT_EQ(want, text.substr(0, want.size())) << pszWhat << ", whole text:\n" << text;
}

class E2eTranscript : public testing::TestWithParam<std::string> {};

TEST_P(E2eTranscript, ShowsItsConsoleAndLog) {
    const std::string dir = std::string(VORN_E2E_DIR) + "/" + GetParam() + "/";
    E2eOptions options;
    options.args = HasFile(dir + "args") ? Lines(ReadFileText(dir + "args")) : std::vector<std::string>{"/TU"};
    if (HasFile(dir + "scenario")) options.scenario = ReadFileText(dir + "scenario");
    options.stdinText = ReadFileText(dir + "keys");
    const E2eResult run = RunProgram(options);
    ExpectNoSanitizerReport(run);
    const int nExit = HasFile(dir + "exit") ? std::stoi(ReadFileText(dir + "exit")) : 0;
    EXPECT_EQ(nExit, run.nExitStatus);
    ExpectStartsWith(ReadFileText(dir + "console"), E2eDropErrorLines(E2eAfterStartup(run.out)), "console");
    if (HasFile(dir + "log")) {
        ExpectStartsWith(ReadFileText(dir + "log"), E2eDropErrorLines(E2eAfterStartup(run.log)), "log");
    }
}

INSTANTIATE_TEST_SUITE_P(Transcripts, E2eTranscript, testing::ValuesIn(CaseNames()),
                         [](const testing::TestParamInfo<std::string>& caseInfo) { return caseInfo.param; });

}  // namespace

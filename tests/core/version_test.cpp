// Version number and the long options --version and --help, read before the switches.
// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <regex>
#include <string>
#include <vector>
#include "core/version.h"
#include "support/e2e.h"

namespace {

// Calls the search in this process. args is the function's own copy, and its pointers are taken
// only after the program name is in front, because the insertion moves the strings.
int32_t FindLongOption(std::vector<std::string> args) {
    args.insert(args.begin(), "VornBurstUsb");
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    return DemoFindLongOption(static_cast<int>(argv.size()), argv.data());
}

const std::string kBanner = std::string("VornBurstUsb ") + DemoVersion() +
                            " - Vorn-8M-Usb Burst device exerciser\nExample program for Burst device.\n";

E2eResult RunWith(std::vector<std::string> args) {
    E2eOptions options;
    options.args = std::move(args);
    return RunProgram(options);
}

// Looks for the default log name in the run's own directory; a run with /L would need another
// path.
bool LogExists(const E2eResult& run) {
    struct stat st;
    return stat((run.dir + "/VornBurstEx.log").c_str(), &st) == 0;
}

}  // namespace

// regex_match needs the whole text to fit: 1.2.3 passes, while v1.2.3 and 1.2.3-rc fail.
TEST(Version, IsThreeNumbers) { EXPECT_TRUE(std::regex_match(DemoVersion(), std::regex("[0-9]+\\.[0-9]+\\.[0-9]+"))); }

TEST(Version, OnlyTheExactLongOptionsAreFound) {
    struct { std::vector<std::string> args; int32_t nWant; } cases[] = {
        {{}, kDemoLongOptionNone},
        {{"--version"}, kDemoLongOptionVersion},
        {{"--help"}, kDemoLongOptionHelp},
        {{"/TU", "/X", "--help"}, kDemoLongOptionHelp},   // wherever it stands, bad switches or not
        {{"--help", "--version"}, kDemoLongOptionHelp},   // the first one wins
        {{"--version", "--help"}, kDemoLongOptionVersion},
        {{"--HELP"}, kDemoLongOptionNone},                // switches are upper-cased; long options are not
        {{"--Version"}, kDemoLongOptionNone},
        {{"--versions"}, kDemoLongOptionNone},
        {{"-h"}, kDemoLongOptionNone},                    // still the receive threshold switch /H
        {{"-help"}, kDemoLongOptionNone},
        {{"/?"}, kDemoLongOptionNone},
        {{"/Z--help"}, kDemoLongOptionNone},              // a key script, not the option
    };
    for (auto& c : cases) {
        // The failure message shows the whole command line, since some rows differ only in the
        // order of their arguments.
        std::string joined;
        for (auto& a : c.args) joined += a + " ";
        EXPECT_EQ(c.nWant, FindLongOption(c.args)) << joined;
    }
}

// A bare /X is an error when the switches are parsed, so exit status 0 shows that the long option
// is handled first. The output is the one line, without the banner.
TEST(Version, VersionOptionPrintsNameAndNumberAndExitsZero) {
    const E2eResult run = RunWith({"/X", "--version"});
    EXPECT_EQ(std::string("VornBurstUsb ") + DemoVersion() + "\n", run.out);
    EXPECT_EQ(0, run.nExitStatus);
    EXPECT_FALSE(LogExists(run)) << "no log: the switches are never read";
    ExpectNoSanitizerReport(run);
}

// /O8 alone would be refused as a clock source; with --help behind it the banner and usage appear
// with no error line, and the status is 0.
TEST(Version, HelpOptionPrintsBannerAndUsageAndExitsZero) {
    const std::string usage = ReadFileText(VORN_E2E_DIR "/usage.txt");
    ASSERT_FALSE(usage.empty());
    for (auto& args : std::vector<std::vector<std::string>>{{"--help"}, {"/TU", "/O8", "--help"}}) {
        const E2eResult run = RunWith(args);
        EXPECT_EQ(kBanner + usage, run.out) << args.back();
        EXPECT_EQ(0, run.nExitStatus);
        EXPECT_FALSE(LogExists(run));
        ExpectNoSanitizerReport(run);
    }
}

// A long option in the wrong case goes on to the switch parser, which reports it, and the program
// ends with status 1.
TEST(Version, OtherDoubleDashArgumentsStayUnknownSwitches) {
    const std::string usage = ReadFileText(VORN_E2E_DIR "/usage.txt");
    const E2eResult run = RunWith({"--HELP"});
    EXPECT_EQ(kBanner + "Error: Unknown command line switch --HELP\n" + usage, run.out);
    EXPECT_EQ(1, run.nExitStatus);
}

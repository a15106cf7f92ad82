// Command-line switches: parsed options, and the errors of the built program.
// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <cstring>
#include <string>
#include <vector>
#include "core/options.h"
#include "pattern/prbs/prbs_patterns.h"
#include "core/switches.h"
#include "core/version.h"
#include "support/e2e.h"

namespace {

// Windows upper-cases a /L path like every switch; POSIX keeps the case it was typed in.
#if defined(_WIN32)
constexpr bool kLogCase = true;
#else
constexpr bool kLogCase = false;
#endif

// Parses a copy of the arguments (the parser upper-cases them in place).
DemoOptions* Parse(std::vector<std::string> args) {
    // Both are static because the result outlives the call and pszInputScript points into the
    // stored arguments. Each call overwrites them, so a pointer kept from an earlier Parse shows
    // the newest values.
    static DemoOptions s_options;
    static std::vector<std::string> s_storage;
    s_storage = std::move(args);
    // Switches start at index 1, so the program name takes index 0. The pointers are collected
    // after this insertion, since it moves the strings and would leave earlier data() pointers
    // dangling.
    s_storage.insert(s_storage.begin(), "VornBurstUsb");
    std::vector<char*> argv;
    for (std::string& arg : s_storage) argv.push_back(arg.data());
    DemoParseCommandLine(&s_options, static_cast<int>(argv.size()), argv.data());
    return &s_options;
}

// The error cases compare the program's output in full, starting with this text, so a changed
// banner fails each of them.
const std::string kBanner = std::string("VornBurstUsb ") + DemoVersion() +
                            " - Vorn-8M-Usb Burst device exerciser\nExample program for Burst device.\n";

}  // namespace

TEST(Switches, NoArgumentsGiveDefaults) {
    const DemoOptions* p = Parse({});
    EXPECT_EQ(nullptr, p->pszInputScript);
    EXPECT_EQ(0, p->bNoExitPrompt);
    EXPECT_STREQ("VornBurstEx.log", p->szLogFile);
    EXPECT_EQ(39, p->nBoardType);
    EXPECT_EQ(8, p->nLiCount);
    EXPECT_EQ(2, p->nBurstHighways);
    EXPECT_EQ(0, p->nActiveLi.load());
    EXPECT_EQ(2, p->nLiMode);
    EXPECT_EQ(0u, p->nBoardNumber);
    EXPECT_EQ(1, p->nTermination);
    EXPECT_EQ(500u, p->nRxThresholdMv);
    EXPECT_EQ(1, p->nT1LineCode);
    EXPECT_EQ(2, p->nT1FrameFormat);
    EXPECT_EQ(1, p->nE1LineCode);
    EXPECT_EQ(1, p->nE1FrameFormat);
    EXPECT_EQ(10, p->nClockSource);
    // OR-ing the flags gives 0 only if all five are 0.
    EXPECT_EQ(0, p->bDisableBurstTx | p->bDisableBurstRx | p->bRxEqualizer | p->bMonitorMode |
                     p->bFrontEndAmplifier);
}

// Every row parses its own command line and reads one field through a pointer to member, which is
// why only int32_t fields can stand here. /TU has two effects, board type 89 and one highway, and
// so has two rows, the second in the form -tu. /O with a digit stores 10 plus that digit, so /O7
// gives 17. /MTX counts as /MT: the X after the T is ignored. In the last row /O5 comes after /OI
// and wins with 15.
TEST(Switches, EachSwitchSetsItsField) {
    struct Case {
        std::vector<std::string> args;
        int32_t DemoOptions::*pField;
        int32_t nWant;
    } cases[] = {
        {{"/TU"}, &DemoOptions::nBoardType, 89},       {{"-tu"}, &DemoOptions::nBurstHighways, 1},
        {{"/ME"}, &DemoOptions::nLiMode, 2},           {{"/mt"}, &DemoOptions::nLiMode, 1},
        {{"/MTX"}, &DemoOptions::nLiMode, 1},          {{"/QUIET"}, &DemoOptions::bNoExitPrompt, 1},
        {{"/DT"}, &DemoOptions::bDisableBurstTx, 1},   {{"/DR"}, &DemoOptions::bDisableBurstRx, 1},
        {{"/A"}, &DemoOptions::bFrontEndAmplifier, 1}, {{"/E"}, &DemoOptions::bRxEqualizer, 1},
        {{"/2"}, &DemoOptions::bMonitorMode, 1},       {{"/Y1"}, &DemoOptions::nTermination, 1},
        {{"/Y7"}, &DemoOptions::nTermination, 2},      {{"/YZ"}, &DemoOptions::nTermination, 3},
        {{"/ys"}, &DemoOptions::nTermination, 4},      {{"/OI"}, &DemoOptions::nClockSource, 0},
        {{"/O0"}, &DemoOptions::nClockSource, 10},     {{"/O7"}, &DemoOptions::nClockSource, 17},
        {{"/OH"}, &DemoOptions::nClockSource, 3},      {{"/FN"}, &DemoOptions::nT1FrameFormat, 8},
        {{"/FE"}, &DemoOptions::nT1FrameFormat, 2},    {{"/F4"}, &DemoOptions::nT1FrameFormat, 1},
        {{"/FS"}, &DemoOptions::nT1FrameFormat, 0},    {{"/F9"}, &DemoOptions::nT1FrameFormat, 3},
        {{"/JA"}, &DemoOptions::nT1LineCode, 0},       {{"/JB"}, &DemoOptions::nT1LineCode, 1},
        {{"/GN"}, &DemoOptions::nE1FrameFormat, 3},    {{"/GD"}, &DemoOptions::nE1FrameFormat, 0},
        {{"/GC"}, &DemoOptions::nE1FrameFormat, 1},    {{"/GG"}, &DemoOptions::nE1FrameFormat, 2},
        {{"/UA"}, &DemoOptions::nE1LineCode, 0},       {{"/UH"}, &DemoOptions::nE1LineCode, 1},
        {{"/OI", "/O5"}, &DemoOptions::nClockSource, 15},
    };
    for (auto& c : cases) EXPECT_EQ(c.nWant, Parse(c.args)->*c.pField) << c.args.back();
}

TEST(Switches, NumbersScriptAndLogPath) {
    // p must be read before the next Parse, which refills the same object. The hexadecimal 0x10
    // gives 16, and /H without a number gives 0.
    DemoOptions* p = Parse({"/B0x10", "/H", "/Lmy.log"});
    EXPECT_EQ(16u, p->nBoardNumber);
    EXPECT_EQ(0u, p->nRxThresholdMv);
    EXPECT_STREQ(kLogCase ? "MY.LOG" : "my.log", p->szLogFile);
    EXPECT_STREQ(kLogCase ? "RUNS/X.LOG" : "runs/x.log", Parse({"/lruns/x.log"})->szLogFile);
    EXPECT_STREQ(kLogCase ? "X.LOG" : "x.log", Parse({"-Lx.log"})->szLogFile);
    // A minus sign is accepted here and wraps: -1 becomes 2^32 - 1. /X refuses the same input.
    EXPECT_EQ(4294967295u, Parse({"/H-1"})->nRxThresholdMv);
    EXPECT_EQ(750u, Parse({"-h750"})->nRxThresholdMv);
    EXPECT_STREQ("", Parse({"/L"})->szLogFile);
    // The leading x is accepted in front of a script, and the text after the Z keeps its case
    // whatever kLogCase says.
    EXPECT_STREQ("keys", Parse({"xZkeys"})->pszInputScript);
    EXPECT_STREQ("Keys\\r", Parse({"/ZKeys\\r"})->pszInputScript);
    // /Z alone gives an empty script, which differs from no script at all, where the pointer is
    // null.
    ASSERT_NE(nullptr, Parse({"/Z"})->pszInputScript);
    EXPECT_STREQ("", Parse({"/Z"})->pszInputScript);
    // 259 characters is the longest path that fits; the error table below refuses 260.
    EXPECT_STREQ(std::string(259, kLogCase ? 'A' : 'a').c_str(), Parse({"/L" + std::string(259, 'a')})->szLogFile);
    p = Parse({"/DT", "/DR", "/TU", "/ME", "/GC", "/UH", "/Y1", "/OI"});
    EXPECT_EQ(1, p->bDisableBurstTx & p->bDisableBurstRx);
    EXPECT_EQ(89, p->nBoardType);
    EXPECT_EQ(0, p->nClockSource);
    // Without /P the pattern is 0. Of two /P switches the last one counts, and the pattern names
    // are taken in either case.
    EXPECT_EQ(0, Parse({"/TU"})->nPrbsPattern);
    EXPECT_EQ(11, Parse({"/p11"})->nPrbsPattern);
    EXPECT_EQ(15, Parse({"/P11", "-P15"})->nPrbsPattern);
    EXPECT_EQ(kPrbsPattern20, Parse({"/P20"})->nPrbsPattern);
    EXPECT_EQ(kPrbsPattern23, Parse({"/P23"})->nPrbsPattern);
    EXPECT_EQ(kPrbsPatternQrss, Parse({"/Pqrss"})->nPrbsPattern);
    EXPECT_EQ(kPrbsPattern1in8, Parse({"/P1IN8"})->nPrbsPattern);
    EXPECT_EQ(kPrbsPattern3in24, Parse({"/P3in24"})->nPrbsPattern);
}

TEST(Switches, TestDurationAndResultsFile) {
    const DemoOptions* p = Parse({});
    EXPECT_EQ(0u, p->nTestSeconds);
    EXPECT_STREQ("", p->szResultsFiles[0]);
    // The prefix picks the base: 0x10 is 16 and 010 is octal 8. 604800, seven days of 86400
    // seconds, is the largest value taken; 604801 is an error.
    struct { const char* pszArg; uint32_t nSeconds; } durations[] = {
        {"/X1", 1}, {"-x5", 5}, {"/X0x10", 16}, {"/X010", 8}, {"/X604800", 604800}};
    for (auto& c : durations) EXPECT_EQ(c.nSeconds, Parse({c.pszArg})->nTestSeconds) << c.pszArg;
    // The path keeps the case it was typed in, whichever case the letter has. (Taken switch by switch:
    // the whole command line checks the path on the disk too.)
    const auto Take = [](std::string arg) {
        // Static, but reset on each call, so no path from an earlier call remains. arg is taken by
        // value because the parser may write into it.
        static DemoOptions s_options;
        DemoSetDefaultOptions(&s_options);
        EXPECT_EQ(SwitchError::kNone, DemoParseSwitch(&s_options, arg.data())) << arg;
        return std::string(s_options.szResultsFiles[0]);
    };
    EXPECT_EQ("Out/Run1.json", Take("/ROut/Run1.json"));
    EXPECT_EQ("a.JSON", Take("-ra.JSON"));
    EXPECT_EQ(std::string(259, 'r'), Take("/R" + std::string(259, 'r')));
    // The second /R replaces the first in slot 0 instead of adding to it, and the /X3 between them
    // keeps its effect.
    p = Parse({"/Rfirst.json", "/X3", "/Rsecond.json"});
    EXPECT_STREQ("second.json", p->szResultsFiles[0]);
    EXPECT_EQ(3u, p->nTestSeconds);
}

// Runs the built program, because the exit status and the whole output are checked: banner, a
// single error line, then the usage text. Of several switches only the bad one is named, as with
// /TU /TX. /X08 fails because the leading 0 selects octal, where 8 is no digit, and /X0x because
// no digit follows the prefix. The message shows the argument as the parser left it, so a long /R
// path appears in capitals while a long /L path follows kLogCase.
TEST(SwitchErrors, PrintLineAndUsageAndExitOne) {
    const std::string usage = ReadFileText(VORN_E2E_DIR "/usage.txt");
    // With an empty reference text the comparisons below would no longer check that the usage is
    // printed, so the test stops here.
    ASSERT_FALSE(usage.empty());
    struct { std::vector<std::string> args; std::string line; } cases[] = {
        {{"/K"}, "Error: Unknown command line switch /K\n"},
        {{"/zscript.txt"}, "Error: Unknown command line switch /ZSCRIPT.TXT\n"},
        {{"/?"}, "Error: Unknown command line switch /?\n"},
        {{"/T"}, "Error: Unknown command line switch /T\n"},
        {{"/TU", "/TX"}, "Error: Unknown command line switch /TX\n"},
        {{"x"}, "Error: Unknown command line switch X\n"},
        {{"+TU"}, "Error: Unknown command line switch +TU\n"},
        {{"/Y9"}, "Error: Unknown command line switch /Y9\n"},
        {{"/FX"}, "Error: Unknown command line switch /FX\n"},
        {{"/JX"}, "Error: Unknown command line switch /JX\n"},
        {{"/GX"}, "Error: Unknown command line switch /GX\n"},
        {{"/UX"}, "Error: Unknown command line switch /UX\n"},
        {{"/M"}, "Error: Invalid Li Mode (E1/T1) command line switch /M\n"},
        {{"/mx"}, "Error: Invalid Li Mode (E1/T1) command line switch /MX\n"},
        {{"/D"}, "Error: Invalid Burst direction-disabling command line switch /D\n"},
        {{"/O8"}, "Error: Invalid Clock Source command line switch /O8\n"},
        {{"/X"}, "Error: Invalid test duration command line switch /X\n"},
        {{"/x0"}, "Error: Invalid test duration command line switch /X0\n"},
        {{"/X604801"}, "Error: Invalid test duration command line switch /X604801\n"},
        {{"/X-1"}, "Error: Invalid test duration command line switch /X-1\n"},
        {{"/Xs"}, "Error: Invalid test duration command line switch /XS\n"},
        // Whole seconds only, nothing after the digits.
        {{"/X8h"}, "Error: Invalid test duration command line switch /X8H\n"},
        {{"/X1e3"}, "Error: Invalid test duration command line switch /X1E3\n"},
        {{"/X1.5"}, "Error: Invalid test duration command line switch /X1.5\n"},
        {{"/X30min"}, "Error: Invalid test duration command line switch /X30MIN\n"},
        {{"/X+5"}, "Error: Invalid test duration command line switch /X+5\n"},
        {{"/X 5"}, "Error: Invalid test duration command line switch /X 5\n"},
        {{"/X08"}, "Error: Invalid test duration command line switch /X08\n"},
        {{"/X0x"}, "Error: Invalid test duration command line switch /X0X\n"},
        {{"/r"}, "Error: Invalid results file command line switch /R\n"},
        {{"/R" + std::string(260, 'a')},
         "Error: Invalid results file command line switch /R" + std::string(260, 'A') + "\n"},
        {{"/P"}, "Error: Invalid PRBS pattern command line switch /P\n"},
        {{"/TU", "/p12"}, "Error: Invalid PRBS pattern command line switch /P12\n"},
        {{"/P150"}, "Error: Invalid PRBS pattern command line switch /P150\n"},
        {{"/PQRS"}, "Error: Invalid PRBS pattern command line switch /PQRS\n"},
        {{"/L" + std::string(260, 'a')},
         "Error: Log file name longer than 259 characters in command line switch /L" +
             std::string(260, kLogCase ? 'A' : 'a') + "\n"},
    };
    for (auto& c : cases) {
        E2eOptions options;
        options.args = c.args;
        const E2eResult run = RunProgram(options);
        EXPECT_EQ(kBanner + c.line + usage, run.out) << c.args.back();
        EXPECT_EQ(1, run.nExitStatus) << c.args.back();
        struct stat st;
        // stat succeeds only if it finds the file, so a nonzero result is expected for a default
        // log that was not created in the run's directory.
        EXPECT_NE(0, stat((run.dir + "/VornBurstEx.log").c_str(), &st)) << "no log before the switches are read";
        ExpectNoSanitizerReport(run);
    }
}

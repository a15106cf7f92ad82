// The program's spine on the virtual board: banner, log, library line, connection, exit question, quit.
// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#if !defined(_WIN32)
#include <sys/stat.h>
#endif
#include <string>
#include "core/version.h"
#include "support/e2e.h"

namespace {

// Built before main runs, so DemoVersion() must work during static initialisation. Its length is
// also used to cut the banner off the console output when that is compared with the log.
const std::string kBanner = std::string("VornBurstUsb ") + DemoVersion() +
                            " - Vorn-8M-Usb Burst device exerciser\nExample program for Burst device.\n";
// The heading of the help text, printed once for each help; counting it tells how often help was
// shown.
const std::string kHelpFirst = "Cmd  Synopsis\n";

// Runs the program once in a process of its own; without a scenario or input, both are empty. The
// /Z switch in args carries the keys to press, so most tests here need no standard input.
E2eResult RunWith(std::vector<std::string> args, const std::string& scenario = "", const std::string& input = "") {
    E2eOptions options;
    options.args = std::move(args);
    options.scenario = scenario;
    options.stdinText = input;
    return RunProgram(options);
}

// Position of text in out, or npos; checks that the texts appear in this order.
void ExpectInOrder(const std::string& out, std::initializer_list<std::string> texts) {
    // Each search starts behind the text found before, so texts cannot overlap and a repeated one
    // needs a second occurrence. A failed ASSERT leaves only this helper: the calling test goes on
    // with its next line.
    size_t pos = 0;
    for (const std::string& text : texts) {
        const size_t found = out.find(text, pos);
        ASSERT_NE(std::string::npos, found) << "missing or out of order: " << text << "\n--- output:\n" << out;
        pos = found + text.size();
    }
}

}  // namespace

// The banner goes out before the log is opened, so the log's first line is the one with its own
// name. The comparison is exact: a line printed past the log, or written only to it, makes the two
// texts differ.
TEST(Program, BannerOnConsoleOnlyAndLogStartsWithItsName) {
    const E2eResult run = RunWith({"/TU", "/Zq"});
    EXPECT_EQ(0, run.nExitStatus) << run.out << run.err;
    EXPECT_EQ(0u, run.out.find(kBanner + "Log file is VornBurstEx.log\nLibrary version ")) << run.out;
    EXPECT_EQ(0u, run.log.find("Log file is VornBurstEx.log\nLibrary version ")) << run.log;
    EXPECT_EQ(std::string::npos, run.log.find("Example program for Burst device."));
    ExpectInOrder(run.out, {"Connecting lib...\n", "DemoCreateEventQueue\n", "\nPress 'h' for help\n",
                            "Key 'q' pressed\n", "Disable g_hPhysDevs.hBurst\n", "\nExiting...\n"});
    // The log is a copy of everything after the banner.
    EXPECT_EQ(run.out.substr(kBanner.size()), run.log);
    ExpectNoSanitizerReport(run);
}

// The same program names a file and "dynamic linked" under the scenario's attribute and "static
// linked" without it, so the linkage is asked for at run time and not fixed when the program is
// built.
TEST(Program, LibraryLineNamesVersionFileAndLinkage) {
    const E2eResult run = RunWith({"/TU", "/Zq"}, "attr library 12 0\n");
    const size_t pos = run.out.find("Library version ");
    ASSERT_NE(std::string::npos, pos) << run.out;
    // Only the one line is cut out, so that the checks below cannot match text printed later.
    const std::string line = run.out.substr(pos, run.out.find('\n', pos) - pos);
    EXPECT_NE(std::string::npos, line.find(" (filename ")) << line;
    EXPECT_NE(std::string::npos, line.find(", dynamic linked)")) << line;
    const E2eResult plain = RunWith({"/TU", "/Zq"});
    EXPECT_NE(std::string::npos, plain.out.find(", static linked)\nConnecting lib...\n")) << plain.out;
}

#if !defined(_WIN32)
// File names are case-sensitive on POSIX: the log goes where it was named, in a folder of mixed case.
TEST(Program, LogPathKeepsItsCaseOnPosix) {
    const std::string dir = MakeTempDir();
    // The folder exists only in this mixed case. Were the path turned to upper case, as it is on
    // Windows, the log could not be opened on a case-sensitive file system. The switch letter
    // itself is given in lower case here.
    ASSERT_EQ(0, mkdir((dir + "/Runs").c_str(), 0755));
    const std::string path = dir + "/Runs/x.Log";
    const E2eResult run = RunWith({"/TU", "/l" + path, "/Zq"});
    EXPECT_EQ(std::string::npos, run.out.find("Couldn't open logfile")) << run.out;
    EXPECT_NE(std::string::npos, run.out.find("Log file is " + path + "\n")) << run.out;
    EXPECT_NE(std::string::npos, ReadFileText(path).find("Log file is " + path + "\n"));
    EXPECT_EQ(0, run.nExitStatus);
}
#endif

// A log that does not open is reported but ends nothing: the line with its name still follows, the
// keys h and q run, and the status is 0.
TEST(Program, LogPathThatCannotBeOpenedStillRuns) {
    const E2eResult run = RunWith({"/TU", "/L/nonexistent-dir/x.log", "/Zhq"});
#if defined(_WIN32)
    const std::string path = "/NONEXISTENT-DIR/X.LOG";
#else
    const std::string path = "/nonexistent-dir/x.log";   // POSIX keeps the case it was typed in
#endif
    EXPECT_EQ(0u, run.out.find(kBanner + "Couldn't open logfile " + path + "\n"
                                         "Log file is " + path + "\n")) << run.out;
    EXPECT_NE(std::string::npos, run.out.find(kHelpFirst));
    EXPECT_EQ(0, run.nExitStatus);
    ExpectNoSanitizerReport(run);
}

// The status decides and not the full code: 0x7FFFFF0B has the low byte 0x0B, which is 11, and a
// clear top bit, so it ends the run like a plain 11. The error text must be the very last output,
// with no exit question, no event queue and no key h.
TEST(Program, ConnectionStatusesElevenAndSeventeenEndTheRun) {
    struct { const char* pszCode; std::string tail; } cases[] = {
        {"11", "Connecting lib...\nError: Could not connect to the ZEM library.\nPossible cause: ZEM Driver not loaded\n"},
        {"17", "Connecting lib...\nError: Mismatch between ZEM Driver revision and ZEM Library revision.\n"
               "Revisions must match.\n"},
        {"0x7FFFFF0B", "Connecting lib...\nError: Could not connect to the ZEM library.\n"
                       "Possible cause: ZEM Driver not loaded\n"},
    };
    for (auto& c : cases) {
        const E2eResult run = RunWith({"/TU", "/Zh"}, std::string("result ZemDrvConnectLib ") + c.pszCode + "\n");
        EXPECT_EQ(1, run.nExitStatus) << c.pszCode;
        ASSERT_GE(run.out.size(), c.tail.size());
        EXPECT_EQ(c.tail, run.out.substr(run.out.size() - c.tail.size())) << run.out;
        EXPECT_EQ(std::string::npos, run.out.find("DemoCreateEventQueue"));
        EXPECT_NE(std::string::npos, run.log.find(c.tail)) << "the log is closed by the exit handler";
        ExpectNoSanitizerReport(run);
    }
}

// The first key, n, answers the exit question, and h and q are then left for the command loop. The
// answer is not echoed, so the next message follows the question on the same line.
TEST(Program, OtherConnectFailureAsksAndGoesOnWhenToldNo) {
    const E2eResult run = RunWith({"/TU", "/Znhq"}, "result ZemDrvConnectLib 0x81234567 1\n");
    ExpectInOrder(run.out, {"Connecting lib...\n", "ERROR(0X67 [2.9029]) Cannot translate this result code. \n",
                            "Do you want to exit (Y/N) DemoCreateEventQueue\n", "Press 'h' for help\n",
                            "Exiting...\n"});
    EXPECT_EQ(0, run.nExitStatus);
}

// The failure comes before the library is connected, so an exit there must leave out all that
// follows, the key h included. With /Q the question is not put and the exit is taken as if the
// answer were yes.
TEST(Program, ExitQuestionYesAndNoPromptEndWithStatusOne) {
    struct { std::vector<std::string> args; } cases[] = {{{"/TU", "/Zy"}}, {{"/TU", "/ZY"}}, {{"/TU", "/Q", "/Zh"}}};
    for (auto& c : cases) {
        const E2eResult run = RunWith(c.args, "result ZemDrvGetAttributeValueBool 0x80000001 1\n");
        EXPECT_EQ(1, run.nExitStatus) << c.args.back();
        // The shutdown line is the last output. "Exiting..." belongs to the orderly quit by key
        // and does not appear on this way out.
        const std::string tail = "Disable g_hPhysDevs.hBurst\n";
        ASSERT_GE(run.out.size(), tail.size());
        EXPECT_EQ(tail, run.out.substr(run.out.size() - tail.size())) << run.out;
        EXPECT_NE(std::string::npos, run.out.find("ERROR(0X80000001 [0.0]) ")) << run.out;
        EXPECT_NE(std::string::npos, run.log.find("ERROR(0X80000001 [0.0]) ")) << run.log;
        EXPECT_EQ(std::string::npos, run.out.find("Connecting lib")) << "nothing runs after the exit";
        const bool bAsked = run.out.find("Do you want to exit (Y/N) ") != std::string::npos;
        // Both runs with a y in the script must show the question, and the run with /Q must not.
        EXPECT_EQ(c.args[1] != "/Q", bAsked) << run.out;
        ExpectNoSanitizerReport(run);
    }
}

// Help shows the selected Li: device 0 at the start and device 3 after the key 3. The second help
// therefore has to come after the selection, which the order check ensures.
TEST(Program, HelpOnTwoLiThenQuit) {
    const E2eResult run = RunWith({"/TU", "/Zh3hq"}, "", "");
    EXPECT_EQ(0, run.nExitStatus);
    EXPECT_EQ(2u, CountOccurrences(run.out, kHelpFirst));
    ExpectInOrder(run.out, {" i/I Read/Write QuadE1T1 device 0\n", "Key '3' pressed\nLI#3 Selected ....\n",
                            " i/I Read/Write QuadE1T1 device 3\n", "Key 'q' pressed\n"});
    ExpectNoSanitizerReport(run);
}

TEST(Program, ScriptWithoutQuitEndsWhenInputRunsOut) {
    E2eOptions options;
    // In C++ the doubled backslashes give the program \w50; and \r. The first leaves no trace in
    // the output between the keys 8 and 9, and the second gives an empty line.
    options.args = {"/TU", "/Z8\\w50;9\\r"};
    // Read once the script is used up. The line end after o prints one empty line, and the end of
    // the input then counts as the key q, so the program quits with status 0.
    options.stdinText = "o\n";
    // A limit in case the program waits for a key after its input has ended.
    options.nTimeoutMs = 20000;
    const E2eResult run = RunProgram(options);
    EXPECT_EQ(0, run.nExitStatus);
    const std::string unknown = "Unknown command. Press '?' for help, 'q' to quit\n";
    // The whole session is given as one text, so its parts must follow each other directly, with
    // nothing printed between them.
    ExpectInOrder(run.out, {"Key '8' pressed\n" + unknown + "Key '9' pressed\n" + unknown + "\nKey 'o' pressed\n" +
                                unknown + "\nKey 'q' pressed\nDisable g_hPhysDevs.hBurst\n\nExiting...\n"});
    ExpectNoSanitizerReport(run);
}

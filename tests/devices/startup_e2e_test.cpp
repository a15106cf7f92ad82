// Start-up of the built program on the virtual board: device stages, line configuration, clock, identity.
// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "core/version.h"
#include "support/e2e.h"

namespace {

// Each test runs the built program with chosen switches, and some add a board scenario or typed
// answers, then checks the console, and in places the log, together with the exit status. The
// expected stage text comes from one stored /TU transcript. Tests of other switches rewrite in it
// just the lines the switch should change and compare the whole stage text, so an unexpected
// change elsewhere also fails. Runs that meet a failure are checked by cutting out the text
// between two known markers.
const std::string kBanner = std::string("VornBurstUsb ") + DemoVersion() +
                            " - Vorn-8M-Usb Burst device exerciser\nExample program for Burst device.\n";
// Expected at the end of both console and log, while the banner is expected on the console alone.
const std::string kQuit = "Key 'q' pressed\nDisable g_hPhysDevs.hBurst\n\nExiting...\n";

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
    // The search resumes behind the inserted text, so a replacement may contain `from` itself, as
    // when lines are added after the "Opening Burst" line. Resuming at pos would match that same
    // text again without end. For the same reason `from` must not be empty.
    for (size_t pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size())) {
        text.replace(pos, from.size(), to);
    }
    return text;
}

// The text from the first `from` (included) up to the next `to` (excluded); "" when either is missing.
std::string Between(const std::string& text, const std::string& from, const std::string& to) {
    const size_t nStart = text.find(from);
    if (nStart == std::string::npos) return "";
    // The search starts at `from`, so an earlier `to` is ignored, but a `to` that occurs inside
    // `from` would cut the result short.
    const size_t nEnd = text.find(to, nStart);
    if (nEnd == std::string::npos) return "";
    return text.substr(nStart, nEnd - nStart);
}

// Stops before the board's identity. A run that ends before the serial number gives "", which then
// differs from the transcript's stages.
std::string Stages(const std::string& out) { return Between(out, "DemoCreateEventQueue\n", "Board Serial Number: "); }

// The /TU start-up as the console and the log show it, from "Log file is" to "Press 'h' for help".
std::string TuTranscript() { return ReadFileText(VORN_E2E_DIR "/startup_tu.txt"); }

// The device stages of a /TU start-up with every other switch at its default, from
// "DemoCreateEventQueue" to "DemoConnectDevices".
std::string TuStages() { return Stages(TuTranscript()); }

// The per-Li lines of the stages text, for each Li, with one line of every block replaced.
std::string ForEachLi(std::string text, const std::string& lineFormat, const std::string& replacementFormat) {
    // For i = 3 both formats get "Li[3]" in place of "Li[#]" before the outer replacement runs. A
    // line format that is not in the text changes nothing and raises no error here; it shows only
    // when the caller compares.
    for (int i = 0; i < 8; ++i) {
        const std::string li = "Li[" + std::to_string(i) + "]";
        text = ReplaceAll(text, ReplaceAll(lineFormat, "Li[#]", li), ReplaceAll(replacementFormat, "Li[#]", li));
    }
    return text;
}

// `keys` is the input given to the program, with one letter for each exit question a test expects.
// The sanitizer check sits here so that each start-up run in these tests gets it.
E2eResult RunStartup(std::vector<std::string> args, const std::string& scenario = "", const std::string& keys = "") {
    E2eOptions options;
    options.args = std::move(args);
    options.scenario = scenario;
    options.stdinText = keys;
    E2eResult result = RunProgram(options);
    ExpectNoSanitizerReport(result);
    return result;
}

}  // namespace

TEST(StartupE2e, TuTranscriptInOrderOnConsoleAndLog) {
    const E2eResult run = RunStartup({"/TU"});
    const std::string transcript = TuTranscript();
    EXPECT_EQ(kBanner + transcript + kQuit, run.out);
    EXPECT_EQ(transcript + kQuit, run.log);
    EXPECT_EQ(0, run.nExitStatus);
}

TEST(StartupE2e, DefaultBoardTypeIsRefusedOnceTheQueuesExist) {
    const E2eResult run = RunStartup({});
    const std::string tail = "DemoCreateEventQueue\nDemoCreatePhysicalDevices\n"
                             "Board Type (39) not supported by this demo program\n";
    // Without this check a shorter output would make the unsigned subtraction below wrap, and
    // substr would throw instead of reporting a failed test.
    ASSERT_GE(run.out.size(), tail.size());
    EXPECT_EQ(tail, run.out.substr(run.out.size() - tail.size())) << run.out;
    EXPECT_EQ(std::string::npos, run.out.find("ERROR(")) << "the three queues are created without a failure";
    EXPECT_NE(std::string::npos, run.log.find(tail));
    EXPECT_EQ(1, run.nExitStatus);
}

TEST(StartupE2e, HighImpedanceTristateTextRunsIntoTheThresholdLine) {
    const E2eResult run = RunStartup({"/TU", "/YZ"});
    // The replaced line includes its line end but the new text has none after "Termination mode",
    // so the expected output continues on the same line with "Li[0]: Setting RX Input Threshold to
    // 500".
    const std::string want =
        ForEachLi(TuStages(), "Li[#]: Setting Line Termination mode to ZEM_T1E1_TERM_100_OHM\n",
                  "Li[#]: Setting Line Termination mode to ZEM_T1E1_TERM_HIGHZ\n"
                  "Li[#]: Tristating Transmit pins in High-Z Termination mode");
    EXPECT_EQ(want, Stages(run.out));
    EXPECT_EQ(want, Stages(run.log));
    EXPECT_EQ(0, run.nExitStatus);
}

TEST(StartupE2e, OtherTerminationLabelsAndSwitchedOnFeatures) {
    const E2eResult run = RunStartup({"/TU", "/Y7", "/2", "/A", "/E"});
    std::string want = ForEachLi(TuStages(), "Li[#]: Setting Line Termination mode to ZEM_T1E1_TERM_100_OHM\n",
                                 "Li[#]: Setting Line Termination mode to ZEM_T1E1_TERM_75_OHM\n");
    // These texts hold no Li number, so one plain replacement changes the line of each Li.
    want = ReplaceAll(want, "Monitor mode to OFF", "Monitor mode to ON");
    want = ReplaceAll(want, "Front End Amplifier to OFF", "Front End Amplifier to ON");
    EXPECT_EQ(want, Stages(run.out));
    EXPECT_EQ(0, run.nExitStatus);
}

TEST(StartupE2e, RefusedTerminationShowsInvalidLabelErrorAndExitQuestion) {
    // Eight refusals, each answered 'n': the configuration goes on with the next step.
    const E2eResult run = RunStartup({"/TU", "/YS"}, "", "nnnnnnnn");
    // Holds Li 0's label, its ERROR line and the question. Position 0 in the next check means the
    // block starts with that text.
    const std::string block = Between(run.out, "Li[0]: Setting Line Termination", "Li[0]: Setting RX Input");
    EXPECT_EQ(0u, block.find("Li[0]: Setting Line Termination mode to Invalid Termination mode.\nERROR(")) << block;
    const std::string question = "Do you want to exit (Y/N) ";
    ASSERT_GE(block.size(), question.size());
    EXPECT_EQ(question, block.substr(block.size() - question.size())) << block;
    EXPECT_EQ(8u, CountOccurrences(run.out, "Invalid Termination mode.\nERROR("));
    // The typed 'n' is not echoed and adds no line end, so the next "Li[" stands right behind each
    // question. The eighth match is Li 7 going on with its own next step.
    EXPECT_EQ(8u, CountOccurrences(run.out, " \nDo you want to exit (Y/N) Li["));
    EXPECT_NE(std::string::npos, run.out.find("Li[7]: Setting Front End Amplifier to OFF\n"));
    EXPECT_EQ(0, run.nExitStatus);
}

TEST(StartupE2e, RefusedTerminationAnsweredYesEndsWithStatusOne) {
    const E2eResult run = RunStartup({"/TU", "/YS"}, "", "y");
    // Ending here also shows that the "Exiting..." text of a normal quit is not printed after a
    // refusal answered with 'y'.
    const std::string tail = "Do you want to exit (Y/N) Disable g_hPhysDevs.hBurst\n";
    ASSERT_GE(run.out.size(), tail.size());
    EXPECT_EQ(tail, run.out.substr(run.out.size() - tail.size()));
    EXPECT_EQ(std::string::npos, run.out.find("Li[1]:"));
    EXPECT_EQ(1, run.nExitStatus);
}

TEST(StartupE2e, BurstInterruptDirectionsAnnouncedReceiveThenTransmit) {
    const std::string rx = "Burst RX interrupts will be turned off when the Burst device is enabled\n";
    const std::string tx = "Burst TX interrupts will be turned off when the Burst device is enabled\n";
    const std::string opened = "(D) Opening Burst physical device\n";
    // The first case gives /DT before /DR yet expects the receive line first, so the order of the
    // lines does not follow the order of the switches.
    struct { std::vector<std::string> args; std::string lines; } cases[] = {
        {{"/TU", "/DT", "/DR"}, rx + tx},
        {{"/TU", "/DR"}, rx},
        {{"/TU", "/DT"}, tx},
    };
    for (auto& c : cases) {
        const E2eResult run = RunStartup(c.args);
        const std::string want = ReplaceAll(TuStages(), opened, opened + c.lines);
        EXPECT_EQ(want, Stages(run.out)) << c.args.back();
        EXPECT_EQ(0, run.nExitStatus);
    }
}

TEST(StartupE2e, ClockSourceLabelAndTheValueTheBoardTakes) {
    // The board takes only 0, 3 and 10-17: a wrong value passed would show an ERROR line.
    struct { const char* pszSwitch; const char* pszLabel; } cases[] = {
        {"/OH", "H.100 A-Clocks (ETCF mode)"}, {"/O5", "Line Interface 5"}, {"/OI", "Internal"},
        {"/O7", "Line Interface 7"},
    };
    for (auto& c : cases) {
        const E2eResult run = RunStartup({"/TU", c.pszSwitch});
        // The line end is part of the pattern, so the whole label is replaced: with /O5 the line
        // becomes "Clock Source: Line Interface 5".
        const std::string want = ReplaceAll(TuStages(), "Clock Source: Line Interface 0\n",
                                            std::string("Clock Source: ") + c.pszLabel + "\n");
        EXPECT_EQ(want, Stages(run.out)) << c.pszSwitch;
        EXPECT_EQ(std::string::npos, run.out.find("ERROR(")) << c.pszSwitch;
    }
}

TEST(StartupE2e, T1ModeConfiguresEveryLiWithTheT1Record) {
    // Unframed T1 (8) is no E1 frame format: the board would refuse it in an E1 record.
    for (const char* pszFrame : {"/FN", "/FS", "/F9"}) {
        const E2eResult run = RunStartup({"/TU", "/MT", pszFrame, "/JA"});
        // The stage text is the same as for plain /TU and does not tell which record was used; the
        // missing ERROR line is what shows that the board accepted it.
        EXPECT_EQ(TuStages(), Stages(run.out)) << pszFrame;
        EXPECT_EQ(std::string::npos, run.out.find("ERROR(")) << pszFrame;
        EXPECT_EQ(0, run.nExitStatus);
    }
}

TEST(StartupE2e, ThresholdReadBackShowsTheValueTheDeviceTook) {
    // The board takes the threshold in 50 mV steps.
    const E2eResult run = RunStartup({"/TU", "/H530"});
    // The "to" line shows the requested 530 and the "=" line what was read back, 550, so the two
    // are replaced separately.
    const std::string want = ReplaceAll(ReplaceAll(TuStages(), "Threshold to 500", "Threshold to 530"),
                                        "Threshold = 500", "Threshold = 550");
    EXPECT_EQ(want, Stages(run.out));
}

TEST(StartupE2e, FailedThresholdReadBackShowsZero) {
    // The second 32-bit attribute read of the run is Li 0's threshold read-back (the first, the Burst
    // device's notification value).
    const E2eResult run = RunStartup({"/TU"}, "result ZemDrvGetAttributeValueUint32 0x80000002 2\n", "n");
    const std::string block = Between(run.out, "Li[0]: Setting RX Input Threshold", "Li[0]: Setting Monitor");
    EXPECT_EQ(0u, block.find("Li[0]: Setting RX Input Threshold to 500\nERROR(")) << block;
    EXPECT_NE(std::string::npos, block.find("Do you want to exit (Y/N) Li[0]: RX Input Threshold = 0\n")) << block;
    // Li 1 reads 500 again, so the failure stays with the one call and the 0 is not carried over.
    EXPECT_NE(std::string::npos, run.out.find("Li[1]: RX Input Threshold = 500\n"));
    EXPECT_EQ(0, run.nExitStatus);
}

TEST(StartupE2e, IdentityPrintsInFullWhenTheSizeQueryFails) {
    const E2eResult plain = RunStartup({"/TU"});
    // Taken from an undisturbed run, so no serial number or other board value is written into the
    // test.
    const std::string identity = Between(plain.out, "Board Serial Number: ", "\nPress 'h' for help\n");
    ASSERT_FALSE(identity.empty());
    const E2eResult run = RunStartup({"/TU"}, "result ZemDrvGetAttributeType 0x80000002\n", "nnn");
    EXPECT_EQ(3u, CountOccurrences(run.out, "Do you want to exit (Y/N) "));
    const std::string connect = "DemoConnectDevices\n";
    // The heading is cut off so that the rest begins where `identity` does, at the serial number.
    std::string shown = Between(run.out, connect, "\nPress 'h' for help\n").substr(connect.size());
    // Drop the three ERROR lines with their questions; what is left is the identity as usual.
    for (size_t nError = shown.find("ERROR("); nError != std::string::npos; nError = shown.find("ERROR(")) {
        const std::string question = "Do you want to exit (Y/N) ";
        const size_t nEnd = shown.find(question, nError);
        ASSERT_NE(std::string::npos, nEnd);
        // Removes from "ERROR(" through the question's last blank, so the text on both sides joins
        // up again. Each pass takes out one failure, which is why the loop can search from the
        // start and still end.
        shown.erase(nError, nEnd + question.size() - nError);
    }
    EXPECT_EQ(identity, shown);
}

TEST(StartupE2e, FailedSecondEventCreationIsReported) {
    const E2eResult run = RunStartup({"/TU", "/Q"}, "result ZemDrvCreateEvent 0x80000002 2\n");
    const std::string queues = Between(run.out, "DemoCreateEventQueue\n", "Disable g_hPhysDevs.hBurst\n");
    EXPECT_EQ(0u, queues.find("DemoCreateEventQueue\nERROR(")) << run.out;
    // Two line ends are the heading's and the ERROR line's: no further stage was announced before
    // the Burst device was disabled.
    EXPECT_EQ(2u, CountOccurrences(queues, "\n")) << queues;
    EXPECT_EQ(1, run.nExitStatus);
}

TEST(StartupE2e, EventsWithoutSignallingStillCreateTheQueues) {
    // Status 0x80000006: the library needs no event; the queues are polled.
    const E2eResult run = RunStartup({"/TU"}, "result ZemDrvCreateEvent 0x80000006\n");
    // Equal stage text means this status leaves no ERROR line or question, unlike the 0x80000002
    // of the test before.
    EXPECT_EQ(TuStages(), Stages(run.out));
    EXPECT_EQ(0, run.nExitStatus);
}

// Verdict of a run, its results text and the error map, on figures made up by the tests.
// SPDX-License-Identifier: MIT
#include "judge/verdict.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>
#ifndef _WIN32
#include <nlohmann/json.hpp>
#endif
#include "measure/line_watch.h"
#include "support/figures.h"

namespace {

std::string Joined(const std::vector<std::string>& reasons) {
    std::string text;
    for (const std::string& reason : reasons) text += (text.empty() ? "" : "; ") + reason;
    return text;
}

}  // namespace

TEST(Verdict, ReasonsNameEveryFaultInOrder) {
    struct Case {
        const char* pszName;
        void (*pfnSpoil)(DemoRunFigures*);
        const char* pszVerdict;
        const char* pszReasons;
    } cases[] = {
        {"clean", [](DemoRunFigures*) {}, "pass", ""},
        {"test off", [](DemoRunFigures* f) { f->bTestOn = 0; }, "none", "the gamma test is not running"},
        {"one byte", [](DemoRunFigures* f) { SetErrors(f, 17, 2); }, "fail", "2 gamma errors at Li 1 timeslot 2"},
        {"eight cells named",
         [](DemoRunFigures* f) {
             for (int32_t p = 0; p < 8; ++p) SetErrors(f, 255 - p, 1);
         },
         "fail",
         "1 gamma errors at Li 0 timeslot 31; 1 gamma errors at Li 1 timeslot 31; 1 gamma errors at Li 2 timeslot 31; "
         "1 gamma errors at Li 3 timeslot 31; 1 gamma errors at Li 4 timeslot 31; 1 gamma errors at Li 5 timeslot 31; "
         "1 gamma errors at Li 6 timeslot 31; 1 gamma errors at Li 7 timeslot 31"},
        {"nine cells counted",
         [](DemoRunFigures* f) {
             for (int32_t p = 0; p < 9; ++p) SetErrors(f, p * 8, 3);
         },
         "fail", "27 gamma errors in 9 of 256 cells"},
        {"nothing checked", [](DemoRunFigures* f) { f->nFramesChecked = 0; }, "fail", "no frames checked"},
        {"every counter",
         [](DemoRunFigures* f) {
             f->nFrameRefNotRising = 1;
             f->nFramesLost = 3;
             f->nRxOverruns = 4;
             f->nTxUnderruns = 5;
             f->nErrorLines = 6;
             f->bReceiving = 0;
         },
         "fail",
         "1 frame reference ids did not rise; 4 receive overruns; 3 frames lost in them; 5 transmit underruns; "
         "6 ERROR lines; the hardware was not receiving"},
        // The host fell behind and nothing else went wrong: invalid, not a failure of the board.
        {"host only",
         [](DemoRunFigures* f) {
             f->nRxOverruns = 2;
             f->nFramesLost = 808;
             f->nTxUnderruns = 3;
             f->nIdleFrames = 24;
             f->nRecordQueueFull = 1;
             f->nRecordDropped = 9;
         },
         "invalid",
         "2 receive overruns; 808 frames lost in them; 3 transmit underruns; 24 idle frames sent in them; "
         "1 times the receive file queue was full; 9 buffers not recorded"},
        // An overrun loses at most the ring's frames: up to that the host's, beyond it the board's.
        {"lost within the ring",
         [](DemoRunFigures* f) {
             f->nRxOverruns = 2;
             f->nFramesLost = 1024;
         },
         "invalid", "2 receive overruns; 1024 frames lost in them"},
        {"lost beyond the ring",
         [](DemoRunFigures* f) {
             f->nRxOverruns = 2;
             f->nFramesLost = 1025;
         },
         "fail", "1 frames lost beyond what the overruns can explain (512 frames a ring); 2 receive overruns; "
                 "1024 frames lost in them"},
        {"one overrun, 4000 lost",
         [](DemoRunFigures* f) {
             f->nRxOverruns = 1;
             f->nFramesLost = 4000;
         },
         "fail", "3488 frames lost beyond what the overruns can explain (512 frames a ring); 1 receive overruns; "
                 "512 frames lost in them"},
        // A write the receive file did not take is a buffer not recorded: the host's, as a full queue.
        {"write failed",
         [](DemoRunFigures* f) {
             f->nRecordWriteFailed = 3;
             f->nRecordDropped = 3;
         },
         "invalid", "3 receive file writes failed; 3 buffers not recorded"},
        // A failed start-up tested nothing: invalid, naming the call alone, whatever else went wrong.
        {"setup failed",
         [](DemoRunFigures* f) {
             f->setupFailure = "ZemDrvOpenPhysicalDevice: No such device";
             f->nErrorLines = 40;
             f->nFramesChecked = 0;
         },
         "invalid", "could not test: ZemDrvOpenPhysicalDevice: No such device"},
        // A fixed mapping fault fails as the board's, in the words the map allows.
        {"wiring: Lis swapped",
         [](DemoRunFigures* f) {
             for (int32_t nTs = 0; nTs < 32; ++nTs) {
                 f->gammaFromDelta[2 + 8 * nTs] = 1;
                 f->gammaFromDelta[3 + 8 * nTs] = 255;
             }
         },
         "fail", "Li 2 and Li 3 swapped"},
        {"wiring: timeslots crossed, one way",
         [](DemoRunFigures* f) {
             f->gammaFromDelta[32] = 40;    // Li 0 TS 4 <- Li 0 TS 9
             f->gammaFromDelta[72] = 216;   // Li 0 TS 9 <- Li 0 TS 4
             f->gammaFromDelta[17] = 1;     // Li 1 TS 2 <- Li 2 TS 2
         },
         "fail", "Li 1 TS 2 receives Li 2 TS 2; Li 0 TS 4 and Li 0 TS 9 swapped"},
        {"wiring: shifted", [](DemoRunFigures* f) { f->nGammaShift = 1; }, "fail", "every position shifted by 1"},
        {"wiring: too many to name",
         [](DemoRunFigures* f) {
             for (int32_t p = 0; p < 9; ++p) f->gammaFromDelta[p * 8] = 1;
         },
         "fail", "9 positions receive another position's bytes"},
        // Frames lost or idle fill with nothing of the host's to explain them are the board's or the line's.
        {"lost without overrun", [](DemoRunFigures* f) { f->nFramesLost = 3; }, "fail", "3 frames lost"},
        {"idle without underrun", [](DemoRunFigures* f) { f->nIdleFrames = 8; }, "fail", "8 idle frames received"},
        {"line errors with host events",
         [](DemoRunFigures* f) {
             SetErrors(f, 17, 2);
             f->nTxUnderruns = 1;
         },
         "fail", "2 gamma errors at Li 1 timeslot 2; 1 transmit underruns"},
        {"watched",
         [](DemoRunFigures* f) {
             f->nSecondsNoFrames = 7;
             f->nLineEvents = 10;
             f->lineEvents = {{2, "Loss of signal at 01-02 03:04:05.006", "01-02 03:04:05.006"},
                              {5, "Remote alarm indication at T", "T"}};
             f->nLayer1Polls = 9;
             f->layer1Down[3] = 2;
             f->layer1Unread[3] = 1;
             f->layer1Unread[4] = 9;
             f->nBurstErrorEvents = 12;
             f->firstBurstError = "Burst receive overrun at T";
             f->nOtherEvents = 2;
             f->firstOtherEvent = "device type 28 index 0 code 257: event code 257 at T";
             f->nCounterReadsFailed = 13;
             f->bReceiving = -1;
         },
         "fail",
         "7 seconds with no frames checked; Li 2 Loss of signal at 01-02 03:04:05.006; Li 5 Remote alarm "
         "indication at T; 8 more line events; Li 3 layer 1 down in 2 of 9 polls; Li 3 layer 1 status not read in "
         "1 of 9 polls; Li 4 layer 1 status not read in 9 of 9 polls; 12 Burst error events, the first Burst receive "
         "overrun at T; 2 events of other devices, the first device type 28 index 0 code 257: event code 257 at T; "
         "13 DMA counter reads failed"},
    };
    for (const Case& c : cases) {
        DemoRunFigures f = CleanFigures();
        c.pfnSpoil(&f);
        DemoVerdictJudge(&f);
        EXPECT_STREQ(c.pszVerdict, f.pszVerdict) << c.pszName;
        EXPECT_EQ(c.pszReasons, Joined(f.reasons)) << c.pszName;
        const int nWantStatus = std::string(c.pszVerdict) == "pass" ? 0 : std::string(c.pszVerdict) == "invalid" ? 3 : 2;
        EXPECT_EQ(nWantStatus, DemoVerdictExitStatus(f)) << c.pszName;
    }
}

// The verdict is a function of the findings: the board's or the line's fail, the host's or the setup's
// alone make the run invalid, and a kind with a verdict of its own first gives it.
TEST(Verdict, FollowsTheCulpritsOfTheFindings) {
    using K = DemoFindingKind;
    const struct {
        std::vector<DemoFindingKind> kinds;
        const char* pszVerdict;
    } kCases[] = {
        {{}, "pass"},
        {{K::kFramesLost}, "fail"},                           // board
        {{K::kLineEvent}, "fail"},                            // line
        {{K::kRxOverruns}, "invalid"},                        // host
        {{K::kRxOverruns, K::kGammaCell}, "fail"},
        {{K::kTestOff, K::kErrorLines}, "none"},
        {{K::kAborted, K::kTestOff}, "aborted"},
    };
    for (const auto& c : kCases) {
        std::vector<DemoFinding> findings;
        for (DemoFindingKind kind : c.kinds) DemoFindingAdd(&findings, kind, 0, 0, 1);
        EXPECT_STREQ(c.pszVerdict, DemoVerdictOf(findings)) << c.kinds.size();
    }
    std::vector<DemoFinding> setup;
    DemoFindingAdd(&setup, K::kRxOverruns, -1, -1, 1);
    setup.front().culprit = DemoCulprit::kSetup;
    EXPECT_STREQ("invalid", DemoVerdictOf(setup));
}

// The progress line's counts come from the findings: the same numbers as the figures give.
TEST(Verdict, TalliesOfTheFindingsMatchTheFiguresCounts) {
    DemoRunFigures f = CleanFigures();
    SetErrors(&f, 17, 2);
    f.nRxOverruns = 1;
    f.nTxUnderruns = 2;
    SetErrors(&f, 30, 5);
    f.nPatternErrors = 7;
    f.nErrorLines = 3;
    f.nCounterReadsFailed = 4;
    f.lineEvents.assign(kNamedLineEventsMax, DemoLineEvent{1, "Loss of signal at T", "T"});
    f.nBurstErrorEvents = 5;
    f.nLineEvents = 11;
    f.layer1Down[2] = 6;
    f.layer1Unread[3] = 7;
    for (int32_t bTestOn : {1, 0}) {
        f.bTestOn = bTestOn;
        DemoVerdictJudge(&f);
        EXPECT_EQ(7u, DemoFindingsTally(f.findings, DemoFindingTally::kPattern)) << bTestOn;
        EXPECT_EQ(15u, DemoFindingsTally(f.findings, DemoFindingTally::kHost)) << bTestOn;
        EXPECT_EQ(24u, DemoFindingsTally(f.findings, DemoFindingTally::kLine)) << bTestOn;
    }
}

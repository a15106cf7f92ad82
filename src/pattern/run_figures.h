// The figures of a run: what the summary, the verdict and every results writer read, and nothing else.
// SPDX-License-Identifier: MIT
#pragma once
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>
#include "burst/frame.h"
#include "burst/pattern_test.h"
#include "core/findings.h"
#include "pattern/g821.h"
#include "pattern/pattern_tests.h"
#include "pattern/prbs/prbs_figures.h"

// The timeline of an unattended run for the reports: what happened in each stretch of the run, in at
// most kTimelineBins bins of nBinSeconds each (1, 2, 4... seconds: a longer run merges pairs of bins).
constexpr int32_t kTimelineBins = 240;
struct DemoTimelineBin {
    // Growth in the bin of each Li's G.821 counts (errored, severely errored, unavailable seconds). A
    // second that a later run of seconds turned unavailable is taken back where that happened: negative.
    int32_t es[kLiCount];
    int32_t ses[kLiCount];
    int32_t uas[kLiCount];
    int32_t lineEvents[kLiCount];  // line: events from each line interface
    uint32_t nFramesLost;        // host: frames missing between buffers
    uint32_t nSecondsNoFrames;   // host: seconds in which no frame was checked (stalls)
    uint32_t nBurstErrorEvents;  // host: the Burst device's error events (overruns, underruns...)
    uint32_t nRxOverruns;        // host: growth of the receive DMA overrun counter
    uint32_t nTxUnderruns;       // host: growth of the transmit DMA underrun counter
    uint32_t nRecordDropped;     // host: buffers the receive file did not get
    uint32_t nLineEvents;        // line: events from line interfaces, all Lis
    uint32_t nLayer1Down;        // line: layer 1 polls of any Li that found it not up or could not read it
};
struct DemoTimeline {
    uint32_t nBinSeconds;        // 0: no timeline (no unattended run)
    uint64_t nSeconds;           // seconds recorded
    std::vector<DemoTimelineBin> bins;
};

// An event of a line interface, named in the findings: its Li, its text ("Loss of signal at 01-02
// 03:04:05.006", with its data word in parentheses when it has one), its time ("01-02 03:04:05.006")
// and that time as the driver gave it.
struct DemoLineEvent {
    int32_t nLi;
    std::string what;
    std::string when;
    uint64_t nTime = 0;            // driver time (100 ns since 1601); 0: not known
};

// What a run measured since its start (the last clear of the pattern test's counters), gathered once
// so that the summary and the results file show the same figures.
struct DemoRunFigures {
    const DemoPatternTest* pTest = &kGammaPatternTest;   // the pattern test the figures are of
    const char* pszTest = "";      // the pattern test's name ("gamma", "PRBS")
    std::vector<std::string> arguments;  // the program's arguments as typed
    std::chrono::system_clock::time_point start;
    std::chrono::system_clock::time_point end;
    double dSeconds;
    int32_t bTestOn;               // the pattern test was on at the end
    uint64_t nFramesChecked;
    int64_t nErrorsTotal;          // pattern errors in all
    int64_t errorsPerLi[kLiCount];
    int32_t errorsPerPosition[kFrameBytes];  // gamma errors per frame position (Li + 8 x TS)
    G821Figures gammaSeconds[kLiCount];      // the gamma test's seconds per Li
    // The wiring the gamma pattern showed: the position each position's bytes came from, as its distance
    // (source - position) mod 256, 0 for its own; and the shift of every position (0: none).
    uint8_t gammaFromDelta[kFrameBytes];
    uint64_t aisFramesPerLi[kLiCount];       // frames a Li was all ones in with no underrun to explain it
    int32_t nGammaShift;
    G821Figures liSeconds[kLiCount];         // the pattern test's seconds per Li (of its worst stream)
    uint64_t nPatternErrors;       // the pattern test's errors in all (gamma errors, PRBS bit errors)
    uint64_t nFrameRefNotRising;
    uint64_t nFramesLost;
    uint32_t nRxOverruns;          // growth of the receive DMA overrun counter
    uint64_t nRxRingFrames;        // the frames the receive ring holds: the most one overrun can lose
    uint32_t nTxUnderruns;         // growth of the transmit DMA underrun counter
    uint64_t nErrorLines;          // with /X since the program started, else since the start
    uint32_t nCounterReadsFailed;  // DMA counter reads that failed, at the start and now
    uint64_t nEventCallsFailed;    // since the program started: waits of the event threads and re-posts
                                   // of receive events that failed (these print no ERROR line)
    int32_t bReceiving;            // 1: the DMA receive counters moved and buffers came in; 0: not;
                                   // -1: unknown, buffers came in but the counters could not be read
    uint32_t nSecondsAsked;        // /X: the seconds asked for; 0 without it
    double dSecondsRun;            // /X: seconds the unattended run has run; 0 without it
    uint64_t nSecondsNoFrames;     // /X: whole seconds of the run in which no frame was checked
    uint64_t nLayer1Polls;         // /X: once-a-second polls of every Li's layer 1 status
    uint64_t layer1Down[kLiCount];     // polls that found the Li's layer 1 not up
    uint64_t layer1Unread[kLiCount];   // polls whose status read failed
    uint64_t nLineEvents;          // events from line interfaces
    uint64_t lineEventsPerLi[kLiCount];  // of those, each Li's
    std::vector<DemoLineEvent> lineEvents;   // the first few
    uint64_t nBurstErrorEvents;    // Burst events of codes the threads do not serve (overrun, underrun...)
    std::string firstBurstError;   // the first of them, "Burst receive overrun at 01-02 03:04:05.006"
    std::string firstBurstErrorWhen;   // its time, "01-02 03:04:05.006"
    uint64_t nFirstBurstErrorTime;     // that time as the driver gave it; 0: not known
    uint64_t nOtherEvents;         // events of device types that are neither a line interface nor the Burst device
    std::string firstOtherEvent;   // the first, "device type 28 index 0 code 257: Loss of signal at 01-02 ..."
    std::string firstOtherEventWhen;
    PrbsFigures prbs;              // the PRBS test's figures when it is the pattern test
    uint64_t nIdleFrames;          // frames of idle fill the pattern checker passed over
    uint64_t nRecordQueueFull;     // episodes of a full receive file queue
    uint64_t nRecordDropped;       // buffers the receive file did not get: a full queue, a failed write
    uint64_t nRecordWriteFailed;   // receive file writes that failed
    const char* pszScheduling = "normal";  // what the board's threads got: "realtime" or "normal"
    std::string schedulingWhy;     // why, as the OS layer said it
    std::string setupFailure;      // the start-up's first failed call with its text; "" when none
    const char* pszVerdict;        // "pass", "fail", "invalid", "none", "aborted" or "running"
    // What the verdict found, in the reasons' order (core/findings.h); the reasons are their texts, of
    // those the verdict names (DemoFindingsNamed).
    std::vector<DemoFinding> findings;
    std::vector<std::string> reasons;
    DemoTimeline timeline;         // /X: the run second by second, binned; for the reports
    std::string board;             // the board's identity as start-up read it; for the reports
    uint32_t nBoardNumber = 0;     // the board number (/B)
    std::string serial;            // the board's serial as start-up read it; empty: not read
    std::string host;              // the host's name; empty: the system did not tell
    // The line settings the Lis were configured with: "E1" or "T1", its framing, line code, clock source.
    std::string liMode;
    std::string framing;
    std::string lineCode;
    std::string clock;
};

// The table of a pattern test: how the data path, the unattended run and the results reach it.
// SPDX-License-Identifier: MIT
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "burst/frame.h"
#include "core/findings.h"
#include "core/lock.h"

struct BurstReceiverState;
struct BurstSenderState;
struct DemoRunFigures;
struct G821Figures;

// A pattern test as a table of functions: each test (pattern/gamma/, pattern/prbs/) defines one and
// registers it before the threads start; the sender and the receiver call the registered tables and
// nothing else of the tests. A null entry is a hook the test does not take.
struct DemoPatternTest {
    const char* pszName;   // in the summary and the results files ("gamma", "PRBS")

    // The data path. Sender step, with the sender record's lock held: fills cbLength bytes (whole frames)
    // and returns true when this test sends; the tests are asked in the order they registered.
    bool (*pfnFill)(BurstSenderState* pSender, uint8_t* pBuffer, int32_t cbLength);
    // Receiver step, with the receiver record's lock held: checks cbLength bytes (whole frames) of
    // highway nSourceId, before which the frame reference id named nFramesLost frames lost.
    void (*pfnCheck)(int32_t nSourceId, BurstReceiverState* pRecord, const uint8_t* pBuffer, int32_t cbLength,
                     uint64_t nFramesLost);
    // Puts the test's own state back to its start-up values; only while no step runs.
    void (*pfnReset)(void);
    // 'a' stopped the sender and the receiver.
    void (*pfnAbort)(void);

    // The unattended run, on the thread that runs it (and the summary's and the results' threads).
    void (*pfnStart)(void);          // enables the Burst device, starts the receiver, the sender and the checker
    void (*pfnClear)(void);          // clears the counters and marks the start of the measured period
    int32_t (*pfnIsOn)(void);
    int32_t (*pfnDataSeen)(void);    // buffers checked since the last clear
    int32_t (*pfnStartedUp)(void);   // the start-up is over (data seen, and the pattern): clear from here
    uint64_t (*pfnFramesChecked)(void);  // frames checked since the last clear, at this moment
    // The second tick: the seconds of each Li as G.821 counts them, as they stand (kLiCount entries).
    void (*pfnSecond)(G821Figures* pPerLi);

    // The figures: taken at one moment into the run's figures (bWaitLocks false: the exit path, which
    // does not wait long for a lock), and the findings of the test in them (core/findings.h), added in
    // the order the reasons name them.
    void (*pfnCollect)(DemoRunFigures* pFigures, bool bWaitLocks);
    void (*pfnFindings)(const DemoRunFigures& figures, std::vector<DemoFinding>* pFindings);
    // What the results show of the test: its name with its pattern ("PRBS 2^15-1 (O.151)"), its lines of
    // the summary, its members of the JSON file (each line "  \"name\": {...},\n"), in the HTML report
    // its words after the heat map's note (a sentence with a leading blank) and its part below the map
    // (null: the heat map's counts are the test's errors), and whether the figures show a fault of the Li.
    std::string (*pfnLabel)(const DemoRunFigures& figures);
    void (*pfnSummary)(const DemoRunFigures& figures);
    void (*pfnJson)(const DemoRunFigures& figures, std::string* pJson);
    void (*pfnHtml)(const DemoRunFigures& figures, std::string* pNote, std::string* pPart);
    bool (*pfnLiFault)(const DemoRunFigures& figures, int32_t nLi);
};

constexpr int32_t kPatternTestsMax = 4;

// Registers a test's table (kept, not copied). Called before the threads start; the data path reads
// the tables from then on without a lock. A table registered twice is kept once.
void DemoPatternTestRegister(const DemoPatternTest* pTest);
// The tables registered, in order, and their count.
const DemoPatternTest* const* DemoPatternTests(int32_t* pnCount);

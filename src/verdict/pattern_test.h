// The pattern tests an unattended run drives: the gamma test by default, the PRBS test with /P.
// SPDX-License-Identifier: MIT
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "verdict/run_figures.h"

// A pattern test as a table of functions; another test plugs in with a table of its own and
// g_pPatternTest pointing at it. Every function runs on the thread that runs the run, the summary or
// the results file; pfnCollect takes the test's figures at one moment into the run's figures, which
// the summary and the results writers then show.
struct DemoPatternTest {
    const char* pszName;     // in the summary and the results file ("gamma")
    void (*pfnStart)(void);  // enables the Burst device, starts the receiver, the sender and the checker
    void (*pfnClear)(void);  // clears the counters; calls DemoVerdictMarkStart
    int32_t (*pfnIsOn)(void);
    int32_t (*pfnDataSeen)(void);  // buffers checked since the last clear
    int32_t (*pfnStartedUp)(void);  // the start-up is over (data seen, and the pattern): clear from here
    void (*pfnCollect)(DemoRunFigures* pFigures, bool bWaitLocks);
    void (*pfnReasons)(const DemoRunFigures& figures, std::vector<std::string>* pReasons);
    uint64_t (*pfnFramesChecked)(void);  // frames checked since the last clear, at this moment
};
extern const DemoPatternTest kGammaPatternTest;
extern const DemoPatternTest kPrbsPatternTest;
extern const DemoPatternTest* g_pPatternTest;  // set before the run starts; read-only afterwards

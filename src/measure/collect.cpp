// A run's figures gathered at one moment: the pattern test's, the watches', the host's.
// SPDX-License-Identifier: MIT
#include "measure/collect.h"
#include "burst/record_writer.h"
#include "core/options.h"
#include "events/call_failures.h"
#include "core/output.h"
#include "events/scheduling.h"
#include "measure/baseline.h"
#include "measure/line_watch.h"
#include "measure/run_timeline.h"
#include "measure/run_watch.h"
#include "pattern/pattern_tests.h"

void DemoRunCollect(DemoRunFigures* pFigures, bool bWaitLocks) {
    DemoRunFigures& f = *pFigures;
    f = DemoRunFigures{};
    f.pTest = g_pPatternTest;
    f.pszTest = g_pPatternTest->pszName;
    f.bTestOn = g_pPatternTest->pfnIsOn();
    const int32_t nCountersMoved = DemoBaselineGrowth(pFigures);
    // A test that is on and saw no buffer: not receiving, whatever the counters. Buffers came in, or no
    // test looked for them: the counters tell, or nobody can tell when they could not be read.
    f.bReceiving = f.bTestOn == 0 || g_pPatternTest->pfnDataSeen() != 0 ? nCountersMoved : 0;
    g_pPatternTest->pfnCollect(pFigures, bWaitLocks);
    DemoLineWatchCollect(pFigures);
    DemoRunWatchCollect(pFigures);
    const DemoRecordWriterFigures record = DemoRecordWriterCounts();
    f.nRecordQueueFull = record.nQueueFull;
    f.nRecordDropped = record.nDropped;
    f.nEventCallsFailed = DemoEventCallFailures();
    f.nRecordWriteFailed = record.nWriteFailed;
    f.pszScheduling = DemoSchedulingGot(&f.schedulingWhy);
    f.setupFailure = DemoSetupFailure();
    DemoReportCollect(pFigures);
}

void DemoRunCollectAtStart(DemoRunFigures* pFigures) {
    DemoRunFigures& f = *pFigures;
    f = DemoRunFigures{};
    f.pTest = g_pPatternTest;
    f.pszTest = g_pPatternTest->pszName;
    f.nSecondsAsked = g_Options.nTestSeconds;
    DemoBaselineStartFigures(pFigures);
}

// A run's figures gathered at one moment: the pattern test's, the watches', the host's.
// SPDX-License-Identifier: MIT
#include "measure/collect.h"
#include "burst/record_writer.h"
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
    // No buffer came in: not receiving, whatever the counters. Buffers came in: the counters tell, or
    // nobody can tell when they could not be read.
    f.bReceiving = g_pPatternTest->pfnDataSeen() != 0 ? nCountersMoved : 0;
    g_pPatternTest->pfnCollect(pFigures, bWaitLocks);
    DemoLineWatchCollect(pFigures);
    DemoRunWatchCollect(pFigures);
    const DemoRecordWriterFigures record = DemoRecordWriterCounts();
    f.nRecordQueueFull = record.nQueueFull;
    f.nRecordDropped = record.nDropped;
    f.nRecordWriteFailed = record.nWriteFailed;
    f.pszScheduling = DemoSchedulingGot(&f.schedulingWhy);
    f.setupFailure = DemoSetupFailure();
    DemoReportCollect(pFigures);
}

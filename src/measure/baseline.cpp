// The start of the measured period: its time and the counters a run reports as growth from there.
// SPDX-License-Identifier: MIT
#include "measure/baseline.h"
#include <atomic>
#include "burst/receiver.h"
#include "core/lock.h"
#include "core/options.h"
#include "core/output.h"
#include "devices/devices.h"
#include "platform/zem_drv.h"
#include "stats/stats_thread.h"
#include "measure/line_watch.h"
#include "pattern/pattern_tests.h"

namespace {

constexpr uint32_t kAttrRxStarts = DemoBurstAttribute(kBurstRecv, kBurstStarts);
constexpr uint32_t kAttrRxCompletes = DemoBurstAttribute(kBurstRecv, kBurstCompletes);
constexpr uint32_t kAttrRxOverruns = DemoBurstAttribute(kBurstRecv, kBurstOUErrors);
constexpr uint32_t kAttrTxUnderruns = DemoBurstAttribute(kBurstSend, kBurstOUErrors);
constexpr uint32_t kAttrRxFifoBytes = DemoBurstAttribute(kBurstRecv, kBurstFifoSize);
// The receive ring when the board does not say: four buffers, as on the boards we know.
constexpr uint64_t kRxRingFramesAssumed = 4 * kBufferFrames;

// A DMA counter as read, or a read that failed (value 0).
struct DemoCounterRead {
    uint32_t nValue;
    bool bRead;
};

// The start of the measured period and the counters there. Guarded by s_baseLock.
struct RunBase {
    std::chrono::system_clock::time_point start;
    std::chrono::steady_clock::time_point steadyStart;
    uint64_t nFramesChecked;
    uint64_t nNotRising;
    uint64_t nFramesLost;
    uint64_t nErrorLines;
    DemoCounterRead rxOverruns;
    DemoCounterRead txUnderruns;
    DemoCounterRead rxStarts;
    DemoCounterRead rxCompletes;
    bool bCountersAsked;   // the counters above were read (or their reads failed); false at the program's start
    uint64_t nRxRingFrames;
};
DemoLock s_baseLock;
RunBase s_base DEMO_GUARDED_BY(s_baseLock){};
std::vector<std::string> s_arguments;   // written once before any thread starts

DemoCounterRead DemoBurstCounter(uint32_t nAttribute) {
    DemoCounterRead read = {0, true};
    read.bRead = ZemDrvGetAttributeValueUint32(g_hPhysDevs.hBurst, nAttribute, &read.nValue) >= 0;
    if (!read.bRead) read.nValue = 0;
    return read;
}

// Growth of a DMA counter since its start; a read that fails, now or at the start (the library is
// already released on the exit path), gives no growth rather than a difference with a value never
// read, and is counted in *pnFailed.
DemoCounterRead DemoBurstCounterGrowth(uint32_t nAttribute, const DemoCounterRead& base, uint32_t* pnFailed) {
    DemoCounterRead now = DemoBurstCounter(nAttribute);
    if (!now.bRead) ++*pnFailed;
    if (!base.bRead) ++*pnFailed;
    if (!now.bRead || !base.bRead) return {0, false};
    return {now.nValue - base.nValue, true};
}

}  // namespace

void DemoVerdictRecordArguments(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) s_arguments.emplace_back(argv[i]);
    DemoLineWatchInstall();
    DemoPatternSetClearWatch(DemoVerdictMarkStart);
    DemoGuard guard(s_baseLock);
    s_base.start = std::chrono::system_clock::now();
    s_base.steadyStart = std::chrono::steady_clock::now();
}

void DemoVerdictMarkStart(void) {
    RunBase base{};
    base.start = std::chrono::system_clock::now();
    base.steadyStart = std::chrono::steady_clock::now();
    base.nFramesChecked = g_pPatternTest->pfnFramesChecked();
    base.nNotRising = g_BurstReceiver[0].nFrameRefNotRising.load();
    base.nFramesLost = g_BurstReceiver[0].nFramesLost.load();
    base.nErrorLines = g_nErrorLines.load();
    base.rxOverruns = DemoBurstCounter(kAttrRxOverruns);
    base.txUnderruns = DemoBurstCounter(kAttrTxUnderruns);
    base.rxStarts = DemoBurstCounter(kAttrRxStarts);
    base.rxCompletes = DemoBurstCounter(kAttrRxCompletes);
    base.bCountersAsked = true;
    // The ring's size is no counter: a failed read is not counted with them, the assumed size stands.
    const DemoCounterRead ring = DemoBurstCounter(kAttrRxFifoBytes);
    base.nRxRingFrames = ring.bRead && ring.nValue >= static_cast<uint32_t>(kFrameBytes)
                             ? ring.nValue / kFrameBytes
                             : kRxRingFramesAssumed;
    DemoLineWatchReset();
    DemoGuard guard(s_baseLock);
    s_base = base;
}

void DemoBaselineStartFigures(DemoRunFigures* pFigures) {
    DemoGuard guard(s_baseLock);
    pFigures->arguments = s_arguments;
    pFigures->start = s_base.start;
    pFigures->end = std::chrono::system_clock::now();
}

void DemoVerdictStartCounters(void) {
    // Read before the lock: a driver call is never made under it. Nothing else marks the period while
    // the console thread is here.
    const DemoCounterRead rxOverruns = DemoBurstCounter(kAttrRxOverruns);
    const DemoCounterRead txUnderruns = DemoBurstCounter(kAttrTxUnderruns);
    const DemoCounterRead rxStarts = DemoBurstCounter(kAttrRxStarts);
    const DemoCounterRead rxCompletes = DemoBurstCounter(kAttrRxCompletes);
    DemoGuard guard(s_baseLock);
    if (s_base.bCountersAsked) return;
    s_base.rxOverruns = rxOverruns;
    s_base.txUnderruns = txUnderruns;
    s_base.rxStarts = rxStarts;
    s_base.rxCompletes = rxCompletes;
    s_base.bCountersAsked = true;
}

int32_t DemoBaselineGrowth(DemoRunFigures* pFigures) {
    RunBase base;
    {
        DemoGuard guard(s_baseLock);
        base = s_base;
    }
    DemoRunFigures& f = *pFigures;
    f.arguments = s_arguments;
    f.start = base.start;
    f.end = std::chrono::system_clock::now();
    f.dSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - base.steadyStart).count();
    f.nFramesChecked = g_pPatternTest->pfnFramesChecked() - base.nFramesChecked;
    f.nFrameRefNotRising = g_BurstReceiver[0].nFrameRefNotRising.load() - base.nNotRising;
    f.nFramesLost = g_BurstReceiver[0].nFramesLost.load() - base.nFramesLost;
    f.nRxRingFrames = base.nRxRingFrames != 0 ? base.nRxRingFrames : kRxRingFramesAssumed;
    // An unattended run judges everything since the program started: a failure during start-up too.
    f.nErrorLines = g_nErrorLines.load() - (g_Options.nTestSeconds > 0 ? 0 : base.nErrorLines);
    f.nCounterReadsFailed = 0;
    f.nRxOverruns = DemoBurstCounterGrowth(kAttrRxOverruns, base.rxOverruns, &f.nCounterReadsFailed).nValue;
    f.nTxUnderruns = DemoBurstCounterGrowth(kAttrTxUnderruns, base.txUnderruns, &f.nCounterReadsFailed).nValue;
    const DemoCounterRead starts = DemoBurstCounterGrowth(kAttrRxStarts, base.rxStarts, &f.nCounterReadsFailed);
    const DemoCounterRead completes =
        DemoBurstCounterGrowth(kAttrRxCompletes, base.rxCompletes, &f.nCounterReadsFailed);
    if (!starts.bRead || !completes.bRead) return -1;
    return starts.nValue != 0 && completes.nValue != 0 ? 1 : 0;
}

bool DemoBaselineDmaErrorCounters(uint32_t* pnRxOverruns, uint32_t* pnTxUnderruns) {
    const DemoCounterRead overruns = DemoBurstCounter(kAttrRxOverruns);
    const DemoCounterRead underruns = DemoBurstCounter(kAttrTxUnderruns);
    if (!overruns.bRead || !underruns.bRead) return false;
    *pnRxOverruns = overruns.nValue;
    *pnTxUnderruns = underruns.nValue;
    return true;
}

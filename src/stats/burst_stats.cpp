// Burst statistics snapshot thread and the receive/send reports.
// SPDX-License-Identifier: MIT
#include "stats/burst_stats.h"
#include "core/output.h"
#include "platform/osa.h"

std::atomic<int32_t> g_bBurstStatsThread{0};
BurstStatsSnapshot g_BurstStats = {};

static_assert(sizeof(BurstStatsSnapshot) == 34 * sizeof(uint32_t), "snapshot is 34 words, receive then send");

namespace {

// Pause after each read but the first two of a direction, so a cycle's reads spread over ~300 ms.
constexpr int32_t kReadPauseMs = 10;
constexpr int32_t kCycleSleepMs = 1000;
// The first report waits this long so that the new thread's first cycle has filled the snapshot.
constexpr int32_t kFirstReportWaitMs = 1000;

bool DemoBurstStatsThreadRuns(void) { return g_bBurstStatsThread.load() != 0 && g_bQuit.load() == 0; }

// Reads the 17 counters of a direction into the snapshot. A cycle spends ~300 ms in these pauses, and
// the shutdown releases the driver library 250 ms after it clears the flag, so the flag is looked at
// before every read: a read on a released library would end in an error line and the exit question.
// Returns false when the flag was found clear.
bool DemoReadSnapshotDirection(BurstDirection nDirection) {
    for (int i = 0; i < kBurstCounterCount; ++i) {
        if (!DemoBurstStatsThreadRuns()) return false;
        DemoReadBurstCounter(nDirection, i, &g_BurstStats.aDirection[nDirection]);
        if (i >= 2) OsaThreadSleep(kReadPauseMs);
    }
    return true;
}

void DemoBurstStatsReport(BurstDirection nDirection) {
    if (g_bBurstStatsThread.load() == 0) {
        DemoPrint("Starting Stats Thread\n");
        g_bBurstStatsThread.store(1);
        // No thread: leave the flag clear so that the next report tries again.
        if (OsaThreadStart(DemoReadBurstStatsThread, nullptr) != 0) g_bBurstStatsThread.store(0);
        OsaThreadSleep(kFirstReportWaitMs);
    }
    DemoPrintBurstStatsReport(nDirection, DemoTakeBurstCounters(g_BurstStats.aDirection[nDirection]));
}

}  // namespace

uint32_t DemoReadBurstStatsThread(void*) {
    while (DemoBurstStatsThreadRuns()) {
        if (!DemoReadSnapshotDirection(kBurstRecv) || !DemoReadSnapshotDirection(kBurstSend)) continue;
        OsaThreadSleep(kCycleSleepMs);
    }
    DemoPrint("DemoReadBurstStatsThread() terminating.\n");
    return 0;
}

void DemoPrintBurstStatsReport(BurstDirection nDirection, const BurstCounterValues& values) {
    std::string szReport = std::string("\n") + kBurstDirectionPrefix[nDirection] + "::\n";
    for (int i = 0; i < kBurstCounterCount; ++i) {
        const BurstCounterInfo& info = kBurstCounters[i];
        szReport += " ";
        DemoAppendCounter(&szReport, info.pszLabel, info.pszReportGap, info.nReportForm, values.an[i]);
        szReport += i + 1 < kBurstCounterCount ? ",\n" : "\n";
    }
    DemoPrint("%s\n", szReport.c_str());
}

void DemoCmdBurstStatsRecv(char) { DemoBurstStatsReport(kBurstRecv); }

void DemoCmdBurstStatsSend(char) { DemoBurstStatsReport(kBurstSend); }

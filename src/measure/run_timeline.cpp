// The timeline of an unattended run: per-second marks per Li and of the host, binned so a week fits.
// SPDX-License-Identifier: MIT
#include "measure/run_timeline.h"
#include "burst/receiver.h"
#include "burst/record_writer.h"
#include "core/lock.h"
#include "core/options.h"
#include "devices/devices.h"
#include "devices/line_config.h"
#include "measure/baseline.h"
#include "measure/line_watch.h"
#include "pattern/pattern_tests.h"
#include "platform/osa.h"

namespace {

// The counts the timeline takes its growth from, as they stood at the last second.
struct TimelineCounts {
    uint64_t es[kLiCount];
    uint64_t ses[kLiCount];
    uint64_t uas[kLiCount];
    uint64_t lineEvents[kLiCount];
    uint64_t nFramesLost;
    uint64_t nSecondsNoFrames;
    uint64_t nBurstErrorEvents;
    uint32_t nRxOverruns;      // the DMA counters as read (they wrap like the driver's)
    uint32_t nTxUnderruns;
    uint64_t nRecordDropped;
    uint64_t nLineEvents;
    uint64_t nLayer1Down;
};

// Written by the run's thread once a second, copied by whoever collects the figures. Guarded by
// s_timelineLock; s_last is the run's thread's alone.
DemoLock s_timelineLock;
// Zeroed until DemoTimelineStart: a bin width of 0 marks a timeline not started, and
// DemoTimelineSeconds then records nothing.
DemoTimeline s_timeline DEMO_GUARDED_BY(s_timelineLock){};
// Each second's growth is the counts now minus these, so they must move on after every second or
// growth is counted twice.
TimelineCounts s_last{};

// A DMA counter read that fails keeps the last counts: no growth that second, rather than a jump.
TimelineCounts DemoTimelineCountsNow(uint64_t nSecondsNoFrames, const TimelineCounts& last) {
    // Zeroed first, so an Li the test does not fill in counts 0.
    G821Figures perLi[kLiCount]{};
    g_pPatternTest->pfnSecond(perLi);
    DemoRunFigures figures{};
    DemoLineWatchCollect(&figures);
    TimelineCounts counts{};
    for (int32_t nLi = 0; nLi < kLiCount; ++nLi) {
        counts.es[nLi] = perLi[nLi].nEs;
        counts.ses[nLi] = perLi[nLi].nSes;
        counts.uas[nLi] = perLi[nLi].nUnavailable;
        counts.lineEvents[nLi] = figures.lineEventsPerLi[nLi];
        // A poll that found the Li down and one that could not read it weigh the same. The sum is
        // over the Lis: three of them down in one second make a growth of 3.
        counts.nLayer1Down += figures.layer1Down[nLi] + figures.layer1Unread[nLi];
    }
    counts.nFramesLost = g_BurstReceiver[0].nFramesLost.load();
    counts.nSecondsNoFrames = nSecondsNoFrames;
    counts.nBurstErrorEvents = figures.nBurstErrorEvents;
    counts.nLineEvents = figures.nLineEvents;
    // Set before the read, which leaves them untouched when it fails; that is why its result can
    // be ignored. The next read that works brings the growth of the missed seconds with it.
    counts.nRxOverruns = last.nRxOverruns;
    counts.nTxUnderruns = last.nTxUnderruns;
    DemoBaselineDmaErrorCounters(&counts.nRxOverruns, &counts.nTxUnderruns);
    counts.nRecordDropped = DemoRecordWriterCounts().nDropped;
    return counts;
}

// Signed, because G.821 counts can fall. Nine severe seconds in a row stand as 9 ES and 9 SES
// while held back; the tenth turns them all unavailable, so that second's growth is -9 ES, -9 SES
// and +10 UAS.
int32_t DemoGrowth(uint64_t nNow, uint64_t nBefore) {
    return static_cast<int32_t>(static_cast<int64_t>(nNow) - static_cast<int64_t>(nBefore));
}

// For counts that only fall when somebody resets them, as DemoLineWatchReset does. From 8 to 5
// gives 0, where the plain unsigned difference would be a huge number.
uint32_t DemoRise(uint64_t nNow, uint64_t nBefore) {
    return nNow > nBefore ? static_cast<uint32_t>(nNow - nBefore) : 0;
}

}  // namespace

// The G.821 marks are signed and may cancel: a bin of +9 SES and one of -9 merge to 0, so the sum
// over all bins stays the run's own growth.
void DemoTimelineMergeBin(DemoTimelineBin* pInto, const DemoTimelineBin& other) {
    for (int32_t nLi = 0; nLi < kLiCount; ++nLi) {
        pInto->es[nLi] += other.es[nLi];
        pInto->ses[nLi] += other.ses[nLi];
        pInto->uas[nLi] += other.uas[nLi];
        pInto->lineEvents[nLi] += other.lineEvents[nLi];
    }
    pInto->nFramesLost += other.nFramesLost;
    pInto->nSecondsNoFrames += other.nSecondsNoFrames;
    pInto->nBurstErrorEvents += other.nBurstErrorEvents;
    pInto->nRxOverruns += other.nRxOverruns;
    pInto->nTxUnderruns += other.nTxUnderruns;
    pInto->nRecordDropped += other.nRecordDropped;
    pInto->nLineEvents += other.nLineEvents;
    pInto->nLayer1Down += other.nLayer1Down;
}

// nSeconds must be 1 or more: with 0 on an empty timeline the index below would wrap.
// DemoRunWatchTick passes at least 1. The caller holds the lock when the timeline is the shared
// one.
void DemoTimelineAdd(DemoTimeline* pTimeline, const DemoTimelineBin& growth, uint64_t nSeconds) {
    DemoTimeline& t = *pTimeline;
    // A zeroed timeline is accepted too; without a width the next line would divide by zero.
    if (t.nBinSeconds == 0) t.nBinSeconds = 1;
    // The bin of the stretch's last second: a late tick's growth lands where it was seen.
    uint64_t nBin = (t.nSeconds + nSeconds - 1) / t.nBinSeconds;
    // A loop, since one long stretch may reach so far past the end that a single doubling of the
    // width is not enough.
    while (nBin >= static_cast<uint64_t>(kTimelineBins)) {
        // Rounded up so that an odd last bin keeps a place: five bins become three, the last
        // holding old bin 4 alone. Old bin i goes to i / 2, which is where its seconds fall once
        // the width is doubled, so earlier marks keep their time.
        std::vector<DemoTimelineBin> merged((t.bins.size() + 1) / 2, DemoTimelineBin{});
        for (size_t i = 0; i < t.bins.size(); ++i) DemoTimelineMergeBin(&merged[i / 2], t.bins[i]);
        t.bins = merged;
        t.nBinSeconds *= 2;
        nBin = (t.nSeconds + nSeconds - 1) / t.nBinSeconds;
    }
    // Bins skipped by a late tick are filled with zeros. With 1-second bins, 4 seconds recorded
    // and a stretch of 3, the growth goes to bin 6 and bins 4 and 5 stay empty.
    if (t.bins.size() <= nBin) t.bins.resize(static_cast<size_t>(nBin) + 1, DemoTimelineBin{});
    DemoTimelineMergeBin(&t.bins[static_cast<size_t>(nBin)], growth);
    // Last, because the bin is worked out from the seconds recorded before this stretch.
    t.nSeconds += nSeconds;
}

void DemoTimelineStart(void) {
    // Read before the lock is taken, as this calls the test and takes the line watch's lock. The 0
    // matches the run watch, which starts its own count of seconds without frames afresh.
    s_last = DemoTimelineCountsNow(0, TimelineCounts{});
    DemoTimeline timeline{};
    timeline.nBinSeconds = 1;
    timeline.bins.reserve(kTimelineBins);
    DemoGuard guard(s_timelineLock);
    s_timeline = timeline;
}

// Takes the counts without the lock, works out the growth against s_last, and holds the lock only
// to add it to the timeline.
void DemoTimelineSeconds(uint64_t nSeconds, uint64_t nSecondsNoFrames) {
    const TimelineCounts now = DemoTimelineCountsNow(nSecondsNoFrames, s_last);
    DemoTimelineBin growth{};
    for (int32_t nLi = 0; nLi < kLiCount; ++nLi) {
        growth.es[nLi] = DemoGrowth(now.es[nLi], s_last.es[nLi]);
        growth.ses[nLi] = DemoGrowth(now.ses[nLi], s_last.ses[nLi]);
        growth.uas[nLi] = DemoGrowth(now.uas[nLi], s_last.uas[nLi]);
        growth.lineEvents[nLi] = static_cast<int32_t>(DemoRise(now.lineEvents[nLi], s_last.lineEvents[nLi]));
    }
    growth.nFramesLost = DemoRise(now.nFramesLost, s_last.nFramesLost);
    growth.nSecondsNoFrames = DemoRise(now.nSecondsNoFrames, s_last.nSecondsNoFrames);
    growth.nBurstErrorEvents = DemoRise(now.nBurstErrorEvents, s_last.nBurstErrorEvents);
    // The DMA counters are 32 bits and wrap: their difference is the growth.
    growth.nRxOverruns = now.nRxOverruns - s_last.nRxOverruns;
    // For example, from 4294967295 to 2 gives 3. DemoRise would take the wrap for a reset and give
    // 0.
    growth.nTxUnderruns = now.nTxUnderruns - s_last.nTxUnderruns;
    growth.nRecordDropped = DemoRise(now.nRecordDropped, s_last.nRecordDropped);
    growth.nLineEvents = DemoRise(now.nLineEvents, s_last.nLineEvents);
    growth.nLayer1Down = DemoRise(now.nLayer1Down, s_last.nLayer1Down);
    // Moves on even when no timeline is running.
    s_last = now;
    DemoGuard guard(s_timelineLock);
    if (s_timeline.nBinSeconds == 0) return;
    DemoTimelineAdd(&s_timeline, growth, nSeconds);
}

// The lock is taken only for the timeline at the end, so looking up the host name does not hold up
// the run's thread.
void DemoReportCollect(DemoRunFigures* pFigures) {
    pFigures->board = g_szBoardIdentity;
    pFigures->nBoardNumber = g_Options.nBoardNumber;
    pFigures->serial = g_szBoardSerial;
    char szHost[256];
    OsaProcessHostName(szHost, sizeof(szHost));
    pFigures->host = szHost;
    const DemoLineSettingNames line = DemoLineSettingsNamed();
    pFigures->liMode = line.pszMode;
    pFigures->framing = line.pszFraming;
    pFigures->lineCode = line.pszLineCode;
    char szClock[64];
    DemoClockSourceLabel(g_Options.nClockSource, szClock, sizeof(szClock));
    pFigures->clock = szClock;
    DemoGuard guard(s_timelineLock);
    pFigures->timeline = s_timeline;
}

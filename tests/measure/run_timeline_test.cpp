// The timeline of an unattended run: binned so that a week fits.
// SPDX-License-Identifier: MIT
#include "measure/run_timeline.h"
#include <gtest/gtest.h>
#include <cstdint>

TEST(RunTimeline, AWeekFitsItsBinsAndKeepsEverySecond) {
    DemoTimeline timeline{};
    DemoTimelineBin second{};
    second.es[3] = 1;
    second.nLineEvents = 1;
    second.lineEvents[6] = 1;
    second.nTxUnderruns = 2;
    constexpr uint64_t kWeek = 604800;
    for (uint64_t n = 0; n < kWeek; ++n) DemoTimelineAdd(&timeline, second, 1);
    // A late tick covers several seconds at once.
    DemoTimelineAdd(&timeline, second, 7);
    EXPECT_EQ(kWeek + 7, timeline.nSeconds);
    EXPECT_EQ(4096u, timeline.nBinSeconds);
    ASSERT_LE(timeline.bins.size(), static_cast<size_t>(kTimelineBins));
    int64_t nEs = 0;
    uint64_t nEvents = 0;
    int64_t nLiEvents = 0;
    uint64_t nUnderruns = 0;
    for (const DemoTimelineBin& bin : timeline.bins) {
        nEs += bin.es[3];
        nEvents += bin.nLineEvents;
        nLiEvents += bin.lineEvents[6];
        nUnderruns += bin.nTxUnderruns;
        EXPECT_EQ(0, bin.es[2]);
    }
    EXPECT_EQ(static_cast<int64_t>(kWeek + 1), nEs);
    EXPECT_EQ(kWeek + 1, nEvents);
    EXPECT_EQ(static_cast<int64_t>(kWeek + 1), nLiEvents);
    EXPECT_EQ(2 * (kWeek + 1), nUnderruns);
    // Every full bin holds its seconds; the first second is in the first bin.
    EXPECT_EQ(4096, timeline.bins.front().es[3]);
}

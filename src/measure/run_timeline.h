// The timeline of an unattended run: per-second marks per Li and of the host, binned so a week fits.
// SPDX-License-Identifier: MIT
#pragma once
#include <cstdint>
#include "pattern/run_figures.h"

// Forgets the timeline and starts a new one from the counts as they are now. On the run's thread.
void DemoTimelineStart(void);
// Adds nSeconds seconds (1, or the seconds a late tick covers) from the counts as they are now;
// nSecondsNoFrames is the run watch's count so far. On the run's thread, once a second.
void DemoTimelineSeconds(uint64_t nSeconds, uint64_t nSecondsNoFrames);
// Copies what only the reports show into the figures: the timeline and the board's identity.
void DemoReportCollect(DemoRunFigures* pFigures);
// Adds the second bin into the first: what merging two bins of a timeline does.
void DemoTimelineMergeBin(DemoTimelineBin* pInto, const DemoTimelineBin& other);
// Records the growth of one stretch of nSeconds at the timeline's end, merging pairs of bins when the
// run outgrows them. Bounded: never more than kTimelineBins bins.
void DemoTimelineAdd(DemoTimeline* pTimeline, const DemoTimelineBin& growth, uint64_t nSeconds);

// The once-a-second watch of an unattended run: frames checked in every second, layer 1 of every Li.
// SPDX-License-Identifier: MIT
#include "measure/run_watch.h"
#include <chrono>
#include "core/lock.h"
#include "core/options.h"
#include "core/output.h"
#include "measure/line_watch.h"
#include "measure/run_timeline.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kSecond = std::chrono::seconds(1);

// The watch's state. The tick alone writes it; the figures may be taken on another thread (the key
// reader's 'W'). Guarded by s_runLock.
struct RunWatchState {
    bool bStarted;
    Clock::time_point start;
    Clock::time_point nextSecond;
    uint64_t nFramesAtSecond;      // frames checked at the start of the second being watched
    uint64_t nSecondsNoFrames;
};
DemoLock s_runLock;
RunWatchState s_run DEMO_GUARDED_BY(s_runLock){};
uint64_t (*s_pfnFramesChecked)(void) = nullptr;   // set by the start, on the tick's thread

}  // namespace

void DemoRunWatchStart(uint64_t (*pfnFramesChecked)(void)) {
    s_pfnFramesChecked = pfnFramesChecked;
    DemoTimelineStart();
    RunWatchState run{};
    run.bStarted = true;
    run.start = Clock::now();
    run.nextSecond = run.start + kSecond;
    run.nFramesAtSecond = pfnFramesChecked();
    DemoGuard guard(s_runLock);
    s_run = run;
}

void DemoRunWatchTick(void) {
    // Once the program ends no thread calls the driver.
    if (g_bQuit.load() != 0) return;
    const Clock::time_point now = Clock::now();
    uint64_t nFramesBefore = 0;
    {
        DemoGuard guard(s_runLock);
        if (!s_run.bStarted || now < s_run.nextSecond) return;
        nFramesBefore = s_run.nFramesAtSecond;
    }
    const uint64_t nFrames = s_pfnFramesChecked();
    DemoLineWatchPoll();
    uint64_t nSeconds = 0;
    uint64_t nSecondsNoFrames = 0;
    {
        DemoGuard guard(s_runLock);
        // A tick held up for longer than a second judges the seconds it missed together: none of them
        // checked a frame when the count did not move.
        nSeconds = static_cast<uint64_t>((now - s_run.nextSecond) / kSecond) + 1;
        if (nFrames == nFramesBefore) s_run.nSecondsNoFrames += nSeconds;
        s_run.nFramesAtSecond = nFrames;
        s_run.nextSecond += std::chrono::seconds(static_cast<int64_t>(nSeconds));
        nSecondsNoFrames = s_run.nSecondsNoFrames;
    }
    DemoTimelineSeconds(nSeconds, nSecondsNoFrames);
}

void DemoRunWatchCollect(DemoRunFigures* pFigures) {
    DemoGuard guard(s_runLock);
    if (!s_run.bStarted) return;
    pFigures->nSecondsAsked = g_Options.nTestSeconds;
    pFigures->dSecondsRun = std::chrono::duration<double>(Clock::now() - s_run.start).count();
    pFigures->nSecondsNoFrames = s_run.nSecondsNoFrames;
}

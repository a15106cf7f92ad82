// The line interfaces during a run: their events, the Burst device's error events, layer 1 polls.
// SPDX-License-Identifier: MIT
#include "measure/line_watch.h"
#include <cstdio>
#include "core/lock.h"
#include "core/options.h"
#include "core/output.h"
#include "devices/devices.h"
#include "events/event_thread.h"
#include "platform/zem_drv.h"

namespace {

constexpr int32_t kLayer1Up = 1;

// What the watch saw since the last reset. Written by the main event thread (events) and the thread
// that runs the unattended test (polls); read by whoever collects the figures. Guarded by s_watchLock.
struct LineWatchState {
    uint64_t nLineEvents;
    std::vector<std::string> lineEvents;
    uint64_t nBurstErrorEvents;
    std::string firstBurstError;
    uint64_t nPolls;
    uint64_t down[kLiCount];
    uint64_t unread[kLiCount];
};
DemoLock s_watchLock;
LineWatchState s_watch DEMO_GUARDED_BY(s_watchLock){};

// "Loss of signal at 01-02 03:04:05.006", with the event's data word when it has one. Without the
// library's text (a Burst event the event thread did not print, a code without text) the code stands.
std::string DemoDescribeEvent(const EventData* pEvent, const char* pszText) {
    std::string text = pszText != nullptr ? pszText : "event code " + std::to_string(pEvent->eventCode);
    char szTime[kTimestampChars];
    DemoFormatTimestamp(pEvent->timeStamp, szTime, sizeof(szTime));
    text += std::string(" at ") + szTime;
    if (pEvent->eventData != 0) text += " (" + std::to_string(pEvent->eventData) + ")";
    return text;
}

// On the main event thread, for every line-interface and Burst event it prints or leaves unprinted.
void DemoWatchEvent(const EventData* pEvent, const char* pszText) {
    // Receive and transmit events never come here: every other Burst event is an error of the device.
    const bool bLine = pEvent->deviceType == ZEM_DEVTYPE_LI;
    DemoGuard guard(s_watchLock);
    if (bLine) {
        if (s_watch.nLineEvents++ < kNamedLineEventsMax) {
            s_watch.lineEvents.push_back("Li " + std::to_string(pEvent->deviceIndex) + " " +
                                         DemoDescribeEvent(pEvent, pszText));
        }
        return;
    }
    if (s_watch.nBurstErrorEvents++ == 0) s_watch.firstBurstError = DemoDescribeEvent(pEvent, pszText);
}

}  // namespace

void DemoLineWatchInstall(void) { DemoSetEventWatch(DemoWatchEvent); }

void DemoLineWatchReset(void) {
    DemoGuard guard(s_watchLock);
    s_watch = LineWatchState{};
}

void DemoLineWatchPoll(void) {
    bool down[kLiCount] = {};
    bool unread[kLiCount] = {};
    const int32_t nLis = DemoLiLimit();
    for (int32_t i = 0; i < nLis && i < kLiCount; ++i) {
        // Counted, not printed: a read that keeps failing would print a line every second for a week.
        int32_t nStatus = 0;
        const int32_t nResult = ZemT1E1GetLayer1Status(g_hPhysDevs.hLi[i], &nStatus);
        unread[i] = nResult < 0;
        down[i] = !unread[i] && nStatus != kLayer1Up;
        // Under /Q a failed driver call ends the program, this one too: its ERROR line, then the end.
        if (unread[i] && g_Options.bNoExitPrompt != 0) DemoCheckResult(nResult);
    }
    DemoGuard guard(s_watchLock);
    ++s_watch.nPolls;
    for (int32_t i = 0; i < kLiCount; ++i) {
        s_watch.down[i] += down[i] ? 1 : 0;
        s_watch.unread[i] += unread[i] ? 1 : 0;
    }
}

void DemoLineWatchCollect(DemoRunFigures* pFigures) {
    DemoGuard guard(s_watchLock);
    pFigures->nLineEvents = s_watch.nLineEvents;
    pFigures->lineEvents = s_watch.lineEvents;
    pFigures->nBurstErrorEvents = s_watch.nBurstErrorEvents;
    pFigures->firstBurstError = s_watch.firstBurstError;
    pFigures->nLayer1Polls = s_watch.nPolls;
    for (int32_t i = 0; i < kLiCount; ++i) {
        pFigures->layer1Down[i] = s_watch.down[i];
        pFigures->layer1Unread[i] = s_watch.unread[i];
    }
}

void DemoLineWatchReasons(const DemoRunFigures& f, std::vector<std::string>* pReasons) {
    for (const std::string& event : f.lineEvents) pReasons->push_back(event);
    if (f.nLineEvents > f.lineEvents.size()) {
        pReasons->push_back(std::to_string(f.nLineEvents - f.lineEvents.size()) + " more line events");
    }
    const std::string polls = " of " + std::to_string(f.nLayer1Polls) + " polls";
    for (int32_t i = 0; i < kLiCount; ++i) {
        const std::string li = "Li " + std::to_string(i) + " layer 1 ";
        if (f.layer1Down[i] > 0) pReasons->push_back(li + "down in " + std::to_string(f.layer1Down[i]) + polls);
        if (f.layer1Unread[i] > 0) {
            pReasons->push_back(li + "status not read in " + std::to_string(f.layer1Unread[i]) + polls);
        }
    }
    if (f.nBurstErrorEvents > 0) {
        pReasons->push_back(std::to_string(f.nBurstErrorEvents) + " Burst error events, the first " +
                            f.firstBurstError);
    }
}

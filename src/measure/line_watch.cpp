// The line interfaces during a run: their events, the Burst device's error events, layer 1 polls.
// SPDX-License-Identifier: MIT
#include "measure/line_watch.h"
#include <cstdio>
#include <utility>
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
    uint64_t lineEventsPerLi[kLiCount];
    std::vector<DemoLineEvent> lineEvents;
    uint64_t nBurstErrorEvents;
    std::string firstBurstError;
    std::string firstBurstErrorWhen;
    uint64_t nFirstBurstErrorTime;
    uint64_t nOtherEvents;
    std::string firstOtherEvent;
    std::string firstOtherEventWhen;
    uint64_t nPolls;
    uint64_t down[kLiCount];
    uint64_t unread[kLiCount];
};
DemoLock s_watchLock;
LineWatchState s_watch DEMO_GUARDED_BY(s_watchLock){};

// "Loss of signal at 01-02 03:04:05.006", with the event's data word when it has one, and its time
// alone into *pWhen. Without the library's text (a Burst event the event thread did not print, a code
// without text) the code stands.
std::string DemoDescribeEvent(const EventData* pEvent, const char* pszText, std::string* pWhen) {
    std::string text = pszText != nullptr ? pszText : "event code " + std::to_string(pEvent->eventCode);
    char szTime[kTimestampChars];
    DemoFormatTimestamp(pEvent->timeStamp, szTime, sizeof(szTime));
    *pWhen = szTime;
    text += std::string(" at ") + szTime;
    if (pEvent->eventData != 0) text += " (" + std::to_string(pEvent->eventData) + ")";
    return text;
}

// On the main event thread, for every event but the Burst device's receive and transmit events.
void DemoWatchEvent(const EventData* pEvent, const char* pszText) {
    // Receive and transmit events never come here: every other Burst event is an error of the device,
    // and an event of any other device type (a line alarm posted by the quad device, a type nobody
    // knows) is one the run did not expect.
    const bool bLine = pEvent->deviceType == ZEM_DEVTYPE_LI;
    const bool bBurst = pEvent->deviceType == ZEM_DEVTYPE_BURST;
    DemoGuard guard(s_watchLock);
    if (!bLine && !bBurst) {
        if (s_watch.nOtherEvents++ == 0) {
            s_watch.firstOtherEvent = "device type " + std::to_string(pEvent->deviceType) + " index " +
                                      std::to_string(pEvent->deviceIndex) + " code " +
                                      std::to_string(pEvent->eventCode) + ": " +
                                      DemoDescribeEvent(pEvent, pszText, &s_watch.firstOtherEventWhen);
        }
        return;
    }
    if (bLine) {
        if (pEvent->deviceIndex >= 0 && pEvent->deviceIndex < kLiCount) ++s_watch.lineEventsPerLi[pEvent->deviceIndex];
        if (s_watch.nLineEvents++ < kNamedLineEventsMax) {
            DemoLineEvent event{pEvent->deviceIndex, std::string(), std::string(), pEvent->timeStamp};
            event.what = DemoDescribeEvent(pEvent, pszText, &event.when);
            s_watch.lineEvents.push_back(std::move(event));
        }
        return;
    }
    if (s_watch.nBurstErrorEvents++ == 0) {
        s_watch.firstBurstError = DemoDescribeEvent(pEvent, pszText, &s_watch.firstBurstErrorWhen);
        s_watch.nFirstBurstErrorTime = pEvent->timeStamp;
    }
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
    pFigures->firstBurstErrorWhen = s_watch.firstBurstErrorWhen;
    pFigures->nFirstBurstErrorTime = s_watch.nFirstBurstErrorTime;
    pFigures->nOtherEvents = s_watch.nOtherEvents;
    pFigures->firstOtherEvent = s_watch.firstOtherEvent;
    pFigures->firstOtherEventWhen = s_watch.firstOtherEventWhen;
    pFigures->nLayer1Polls = s_watch.nPolls;
    for (int32_t i = 0; i < kLiCount; ++i) {
        pFigures->lineEventsPerLi[i] = s_watch.lineEventsPerLi[i];
        pFigures->layer1Down[i] = s_watch.down[i];
        pFigures->layer1Unread[i] = s_watch.unread[i];
    }
}

void DemoLineWatchFindings(const DemoRunFigures& f, std::vector<DemoFinding>* pFindings) {
    for (const DemoLineEvent& event : f.lineEvents) {
        DemoFindingAdd(pFindings, DemoFindingKind::kLineEvent, event.nLi, -1, 1, event.what, event.when);
    }
    if (f.nLineEvents > f.lineEvents.size()) {
        DemoFindingAdd(pFindings, DemoFindingKind::kMoreLineEvents, -1, -1, f.nLineEvents - f.lineEvents.size());
    }
    const std::string polls = std::to_string(f.nLayer1Polls);
    for (int32_t i = 0; i < kLiCount; ++i) {
        if (f.layer1Down[i] > 0) DemoFindingAdd(pFindings, DemoFindingKind::kLayer1Down, i, -1, f.layer1Down[i], polls);
        if (f.layer1Unread[i] > 0) {
            DemoFindingAdd(pFindings, DemoFindingKind::kLayer1Unread, i, -1, f.layer1Unread[i], polls);
        }
    }
    if (f.nBurstErrorEvents > 0) {
        DemoFindingAdd(pFindings, DemoFindingKind::kBurstErrors, -1, -1, f.nBurstErrorEvents, f.firstBurstError,
                       f.firstBurstErrorWhen);
    }
    if (f.nOtherEvents > 0) {
        DemoFindingAdd(pFindings, DemoFindingKind::kOtherDeviceEvents, -1, -1, f.nOtherEvents, f.firstOtherEvent,
                       f.firstOtherEventWhen);
    }
}

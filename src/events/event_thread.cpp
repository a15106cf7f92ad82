// Main event thread: drains the main queue, routes Burst events, prints the others.
// SPDX-License-Identifier: MIT
#include "events/event_thread.h"
#include <cstdio>
#include "events/call_failures.h"
#include "events/scheduling.h"
#include "burst/sender.h"
#include "core/output.h"
#include "core/result.h"
#include "devices/devices.h"

std::atomic<int32_t> g_bThreadsRun{1};

int32_t g_nBurstEventsSeen = 0;

namespace {

constexpr int32_t kBurstPrintEvery = 5000;
constexpr uint32_t kEventTextChars = 256;

std::atomic<DemoEventWatch> s_pfnEventWatch{nullptr};   // set by the verdict layer; read by this thread

// Counts one Burst event and tells whether it is one of the few that are printed. The counter wraps
// around instead of overflowing after 2^31 events.
bool DemoCountBurstEvent(void) {
    const int32_t n = g_nBurstEventsSeen;
    g_nBurstEventsSeen = static_cast<int32_t>(static_cast<uint32_t>(n) + 1u);
    return n % kBurstPrintEvery == 0;
}

int32_t s_nRepostsFailedInRow = 0;   // main event thread only

void DemoRepostReceiveEvent(const EventData* pEvent) {
    const int32_t nResult = ZemDrvSetEventDataEx(
        g_hBurstRxQueue, pEvent->deviceType, pEvent->deviceIndex, pEvent->objectId, ZEM_BURST_EVENT_RX,
        pEvent->nSourceId, pEvent->eventData, static_cast<uint32_t>(pEvent->timeStamp & 0xFFFFFFFFu),
        static_cast<uint32_t>(pEvent->timeStamp >> 32));
    if (ResultStatus(nResult) != 0) {
        DemoPrint("DemoIdleFunction: not able to add event to burst receive queue, result 0x%X\n",
                  static_cast<unsigned int>(nResult));
        DemoEventCallFailed(DemoEventCall::kRepost);
        // A re-post that keeps failing (a queue that takes nothing, a library gone) would otherwise run
        // this loop as fast as the events come, or as fast as a broken queue hands them out.
        if (++s_nRepostsFailedInRow >= kRepostFailuresBeforeWait) DemoRetryWait();
        return;
    }
    s_nRepostsFailedInRow = 0;
}

void DemoRouteEvent(const EventData* pEvent) {
    if (pEvent->deviceType != ZEM_DEVTYPE_BURST) {
        DemoPrintEvent(pEvent);
        return;
    }
    switch (pEvent->eventCode) {
    case ZEM_BURST_EVENT_RX: DemoRepostReceiveEvent(pEvent); break;
    case ZEM_BURST_EVENT_TX: DemoBurstSender(pEvent->nSourceId); break;
    default: DemoPrintEvent(pEvent); break;
    }
}

// Takes events until the queue is empty (a status that is not 0), a read fails or the program quits.
// Returns false when the read failed.
bool DemoDrainMainQueue(void) {
    for (;;) {
        EventData event = {};
        const int32_t nResult = ZemDrvGetEventData(g_hMainQueue, &event);
        DemoCheckResult(nResult);
        if (nResult < 0) return false;
        if (ResultStatus(nResult) != 0) return true;
        DemoRouteEvent(&event);
        if (g_bQuit.load() != 0) return true;
    }
}

// The event's text into szText (kEventTextChars); null when the library has none for it.
const char* DemoLookUpEventText(const EventData* pEvent, char* szText) {
    if (ZemDrvEventCode2String(pEvent->objectId, pEvent->eventCode, kEventTextChars, szText) < 0) return nullptr;
    szText[kEventTextChars - 1] = '\0';
    return szText;
}

void DemoWatchEvent(const EventData* pEvent, const char* pszText) {
    const DemoEventWatch pfnWatch = s_pfnEventWatch.load();
    if (pfnWatch != nullptr) pfnWatch(pEvent, pszText);
}

// The timestamp that begins an event's line, as DemoPrintTimestamp prints it (its error line when the
// time cannot be converted), into szStamp (kStampChars).
constexpr size_t kStampChars = kTimestampChars + 64;
const char* DemoEventStamp(const EventData* pEvent, char* szStamp) {
    char szTime[kTimestampChars];
    if (DemoFormatTimestamp(pEvent->timeStamp, szTime, sizeof(szTime))) {
        std::snprintf(szStamp, kStampChars, "%s ", szTime);
    } else {
        std::snprintf(szStamp, kStampChars, "Error: Invalid timestamp (before Jan 1, 1970)\n");
    }
    return szStamp;
}

// Looks up a device's event text and hands it to the watch; when the library has no text for it,
// prints the device's (pszDevice) invalid-event line after its stamp and returns null.
const char* DemoLookUpAndWatch(const EventData* pEvent, const char* pszDevice, const char* pszStamp, char* szText) {
    const char* pszText = DemoLookUpEventText(pEvent, szText);
    DemoWatchEvent(pEvent, pszText);
    if (pszText == nullptr) {
        DemoPrint("%s%s[%d] Invalid Event: %ld \n", pszStamp, pszDevice, pEvent->deviceIndex,
                  static_cast<long>(pEvent->eventCode));
    }
    return pszText;
}

}  // namespace

uint32_t DemoIdleFunction(void* pArg) {
    (void)pArg;
    if (g_bThreadsRun.load() == 0) return 0;
    DemoBoardThreadRealTime("main event thread");
    for (;;) {
        if (g_bQuit.load() != 0) return 0;
        DemoWaitForQueueEvent(g_hMainQueueEvent);
        if (g_bQuit.load() != 0) return 0;
        if (!DemoDrainMainQueue()) DemoRetryWait();
        if (g_bThreadsRun.load() == 0) return 0;
    }
}

void DemoSetEventWatch(DemoEventWatch pfnWatch) { s_pfnEventWatch.store(pfnWatch); }

void DemoPrintEvent(const EventData* pEvent) {
    // Each line is one print, its timestamp with it: another thread's line never lands in between.
    char szText[kEventTextChars] = "";
    char szStamp[kStampChars];
    if (pEvent->deviceType == ZEM_DEVTYPE_LI) {
        const char* pszStamp = DemoEventStamp(pEvent, szStamp);
        const char* pszText = DemoLookUpAndWatch(pEvent, "E1/T1", pszStamp, szText);
        if (pszText == nullptr) return;
        if (pEvent->eventData != 0) {
            DemoPrint("%sE1/T1[%d] Event: %s (%d)\n", pszStamp, pEvent->deviceIndex, pszText, pEvent->eventData);
        } else {
            DemoPrint("%sE1/T1[%d] Event: %s\n", pszStamp, pEvent->deviceIndex, pszText);
        }
        return;
    }
    if (pEvent->deviceType == ZEM_DEVTYPE_BURST) {
        if (!DemoCountBurstEvent()) {
            DemoWatchEvent(pEvent, nullptr);
            return;
        }
        const char* pszStamp = DemoEventStamp(pEvent, szStamp);
        const char* pszText = DemoLookUpAndWatch(pEvent, "Burst", pszStamp, szText);
        if (pszText != nullptr) {
            DemoPrint("%sBurst[%d] Event: %s (%d)\n", pszStamp, pEvent->deviceIndex, pszText, pEvent->eventData);
        }
        return;
    }
    DemoWatchEvent(pEvent, nullptr);
    DemoPrint("%sEvent from an unknown object 0x%X\n", DemoEventStamp(pEvent, szStamp), pEvent->objectId);
}

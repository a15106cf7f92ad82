// Burst receive thread: serves the burst receive queue and counts receive events per highway.
// SPDX-License-Identifier: MIT
#include "events/receive_thread.h"
#include "events/event_thread.h"
#include "events/call_failures.h"
#include "burst/receiver.h"
#include "burst/record_writer.h"
#include "events/scheduling.h"
#include "core/options.h"
#include "core/output.h"
#include "core/result.h"
#include "devices/devices.h"

namespace {

// The highways served, never more than there are records.
int32_t DemoServedHighways(void) {
    const int32_t nHighways = g_Options.nBurstHighways;
    if (nHighways < 0) return 0;
    return nHighways < kBurstHighways ? nHighways : kBurstHighways;
}

}  // namespace

void DemoCheckReceiverEventCounts(void) {
    const int32_t nHighways = DemoServedHighways();
    bool bReset = false;
    for (int32_t i = 0; i < nHighways; ++i) {
        if (g_BurstReceiver[i].nEventCount >= 2) bReset = true;
        // Counts collect while any receiver is stopped; they are judged once all run again.
        if (g_BurstReceiver[i].bRunning.load() == 0) return;
    }
    if (bReset) {
        DemoPrint("Burst receiver event count not equal\n");
        for (int32_t i = 0; i < nHighways; ++i) {
            DemoPrint("    Highway %d event count %d\n", i, static_cast<int>(g_BurstReceiver[i].nEventCount));
        }
    }
    for (int32_t i = 0; i < nHighways; ++i) {
        if (g_BurstReceiver[i].nEventCount >= 1) bReset = true;
    }
    if (!bReset) return;
    for (int32_t i = 0; i < nHighways; ++i) g_BurstReceiver[i].nEventCount = 0;
}

void DemoServeBurstRxEvent(const EventData* pEvent) {
    if (pEvent->deviceType != ZEM_DEVTYPE_BURST || pEvent->eventCode != ZEM_BURST_EVENT_RX) {
        DemoPrint("DemoBurstReceiveFunction: Unknown event\n");
        return;
    }
    const int32_t nSourceId = pEvent->nSourceId;
    DemoBurstReceiver(nSourceId);   // reports a source id without a record
    if (nSourceId < 0 || nSourceId >= kBurstHighways) return;
    ++g_BurstReceiver[nSourceId].nEventCount;
    DemoCheckReceiverEventCounts();
}

uint32_t DemoBurstReceiveFunction(void*) {
    const int32_t nHighways = DemoServedHighways();
    for (int32_t i = 0; i < nHighways; ++i) {
        g_BurstReceiver[i].nEventCount = 0;
        g_BurstReceiver[i].nPrevFrameRefId = 0;
        DemoRecordGuard guard(g_BurstReceiver[i].lock);
        g_BurstReceiver[i].nFramesAhead = 0;
    }
    if (g_bThreadsRun.load() == 0) return 0;
    DemoBoardThreadRealTime("burst receive thread");
    // The receive file's queue is faulted in now, not while the data flows.
    DemoRecordWriterTouch();
    for (;;) {
        if (g_bQuit.load() != 0) return 0;
        DemoWaitForQueueEvent(g_hBurstRxQueueEvent);
        for (;;) {
            if (g_bQuit.load() != 0) return 0;
            EventData event = {};
            const int32_t nResult = ZemDrvGetEventData(g_hBurstRxQueue, &event);
            DemoCheckResult(nResult);
            if (nResult < 0) DemoRetryWait();
            if (ResultStatus(nResult) != 0) break;
            DemoServeBurstRxEvent(&event);
            if (g_bQuit.load() != 0) break;
        }
        if (g_bThreadsRun.load() == 0) return 0;
    }
}

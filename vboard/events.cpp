// Objects behind handles, events, bounded event queues and the scenario's timed events.
#include <algorithm>
#include "vb_internal.h"

namespace {

constexpr uint32_t kMaxQueueEntries = 65536;
constexpr auto kPollWait = std::chrono::milliseconds(1);

void SignalEvent(VbBoard& b, ZEM_HANDLE hEvent) {
    VbObject* pEvent = VbFindObject(b, hEvent, VbKind::Event);
    if (pEvent == nullptr) return;
    pEvent->bSignalled = true;
    pEvent->cvSignal.notify_all();
}

// Posts the scenario's events on the main queue, each at its time after the queue was enabled, until
// they are done or the session ends.
void PostTimedEvents(VbBoard& b, std::unique_lock<std::mutex>& lock, uint32_t nSession, VbClock::time_point tBase) {
    std::vector<VbEventRule> rules = b.scenario.events;
    std::stable_sort(rules.begin(), rules.end(),
                     [](const VbEventRule& a, const VbEventRule& c) { return a.nMs < c.nMs; });
    for (const VbEventRule& rule : rules) {
        const VbClock::time_point tDue = tBase + std::chrono::milliseconds(rule.nMs);
        while (b.nSession == nSession && VbClock::now() < tDue) b.cvTimer.wait_until(lock, tDue);
        for (uint32_t i = 0; i < rule.nCount; ++i) {
            while (b.nSession == nSession && !VbQueueHasRoom(b, b.hMainQueue, 1)) b.cvRoom.wait(lock);
            if (b.nSession != nSession) return;
            EventData event = rule.event;
            event.timeStamp = VbDriverTime(b);
            VbPostEvent(b, b.hMainQueue, event);
        }
    }
}

void TimerMain(uint32_t nSession, VbClock::time_point tBase) {
    VbBoard& b = VbGet();
    std::unique_lock<std::mutex> lock(b.mtx);
    PostTimedEvents(b, lock, nSession, tBase);
    VbThreadDone(b);
}

}  // namespace

ZEM_HANDLE VbNewObject(VbBoard& b, VbKind nKind) {
    VbObject* pObject = new VbObject;
    pObject->nKind = nKind;
    pObject->nSession = b.nSession;
    b.objects.push_back(pObject);
    pObject->hSelf = static_cast<ZEM_HANDLE>(b.objects.size());
    return pObject->hSelf;
}

VbObject* VbFindObject(VbBoard& b, ZEM_HANDLE h, VbKind nKind) {
    if (h <= 0 || static_cast<size_t>(h) > b.objects.size()) return nullptr;
    VbObject* pObject = b.objects[static_cast<size_t>(h) - 1];
    if (pObject->nSession != b.nSession || pObject->nKind != nKind) return nullptr;
    return pObject;
}

bool VbPostEvent(VbBoard& b, ZEM_HANDLE hQueue, const EventData& event) {
    VbObject* pQueue = VbFindObject(b, hQueue, VbKind::Queue);
    if (pQueue == nullptr || pQueue->entries.size() >= pQueue->nCapacity) return false;
    pQueue->entries.push_back(event);
    if (pQueue->bEnabled) SignalEvent(b, pQueue->hEvent);
    return true;
}

bool VbQueueHasRoom(VbBoard& b, ZEM_HANDLE hQueue, uint32_t nEntries) {
    VbObject* pQueue = VbFindObject(b, hQueue, VbKind::Queue);
    if (pQueue == nullptr) return true;
    return pQueue->nCapacity - pQueue->entries.size() >= nEntries;
}

void VbEnableQueue(VbBoard& b, VbObject* pQueue, bool bEnable) {
    if (bEnable && !pQueue->bEnabled) pQueue->tEnabled = VbClock::now();
    pQueue->bEnabled = bEnable;
    if (bEnable && !pQueue->entries.empty()) SignalEvent(b, pQueue->hEvent);
    if (bEnable) VbStartTimerIfReady(b);
}

void VbStartTimerIfReady(VbBoard& b) {
    if (b.bTimerStarted || b.scenario.events.empty()) return;
    VbObject* pQueue = VbFindObject(b, b.hMainQueue, VbKind::Queue);
    if (pQueue == nullptr || !pQueue->bEnabled) return;
    b.bTimerStarted = true;
    VbStartThread(b, TimerMain, b.nSession, pQueue->tEnabled);
}

extern "C" {

ZEM_RESULT ZemDrvCreateEvent(ZEM_HANDLE* phEvent) {
    VbBoard& b = VbGet();
    std::lock_guard<std::mutex> lock(b.mtx);
    const VbCall call = VbCallBegin(b, VbApi::ZemDrvCreateEvent);
    if (call.bFail) return call.nCode;
    if (!VbConnected(b)) return kVbNotConnected;
    if (phEvent == nullptr) return kVbInvalidParameter;
    *phEvent = VbNewObject(b, VbKind::Event);
    return VbCallEnd(call, kVbSuccess);
}

ZEM_RESULT ZemDrvCreateEventQueue(uint32_t nEntries, ZEM_HANDLE hEvent, ZEM_HANDLE* phQueue) {
    VbBoard& b = VbGet();
    std::lock_guard<std::mutex> lock(b.mtx);
    const VbCall call = VbCallBegin(b, VbApi::ZemDrvCreateEventQueue);
    if (call.bFail) return call.nCode;
    if (!VbConnected(b)) return kVbNotConnected;
    if (phQueue == nullptr || nEntries == 0 || nEntries > kMaxQueueEntries) return kVbInvalidParameter;
    if (hEvent != 0 && VbFindObject(b, hEvent, VbKind::Event) == nullptr) return kVbInvalidHandle;
    const ZEM_HANDLE hQueue = VbNewObject(b, VbKind::Queue);
    VbObject* pQueue = VbFindObject(b, hQueue, VbKind::Queue);
    pQueue->nCapacity = nEntries;
    pQueue->hEvent = hEvent;
    *phQueue = hQueue;
    return VbCallEnd(call, kVbSuccess);
}

ZEM_RESULT ZemDrvWaitForSingleEvent(ZEM_HANDLE hEvent, int32_t nTimeoutMs) {
    VbBoard& b = VbGet();
    std::unique_lock<std::mutex> lock(b.mtx);
    const VbCall call = VbCallBegin(b, VbApi::ZemDrvWaitForSingleEvent);
    if (call.bFail) return call.nCode;
    if (!VbConnected(b)) return kVbNotConnected;
    if (nTimeoutMs < ZEM_WAIT_FOREVER) return kVbInvalidParameter;
    if (hEvent == 0) {
        // A queue without an event is polled: keep the poller from spinning.
        lock.unlock();
        std::this_thread::sleep_for(kPollWait);
        return VbCallEnd(call, kVbSuccess);
    }
    VbObject* pEvent = VbFindObject(b, hEvent, VbKind::Event);
    if (pEvent == nullptr) return kVbInvalidHandle;
    const auto signalled = [pEvent] { return pEvent->bSignalled; };
    if (nTimeoutMs == ZEM_WAIT_FOREVER) {
        pEvent->cvSignal.wait(lock, signalled);
    } else if (!pEvent->cvSignal.wait_for(lock, std::chrono::milliseconds(nTimeoutMs), signalled)) {
        return VbConnected(b) ? kVbTimeout : kVbNotConnected;
    }
    pEvent->bSignalled = false;
    return VbCallEnd(call, kVbSuccess);
}

ZEM_RESULT ZemDrvGetEventData(ZEM_HANDLE hQueue, EventData* pEvent) {
    VbBoard& b = VbGet();
    std::lock_guard<std::mutex> lock(b.mtx);
    const VbCall call = VbCallBegin(b, VbApi::ZemDrvGetEventData);
    if (call.bFail) return call.nCode;
    if (!VbConnected(b)) return kVbNotConnected;
    VbObject* pQueue = VbFindObject(b, hQueue, VbKind::Queue);
    if (pQueue == nullptr) return kVbInvalidHandle;
    if (pEvent == nullptr) return kVbInvalidParameter;
    if (!pQueue->bEnabled || pQueue->entries.empty()) return VbCallEnd(call, kVbQueueEmpty);
    *pEvent = pQueue->entries.front();
    pQueue->entries.pop_front();
    b.cvRoom.notify_all();
    b.cvEngine.notify_all();
    return VbCallEnd(call, kVbSuccess);
}

ZEM_RESULT ZemDrvSetEventDataEx(ZEM_HANDLE hQueue, uint32_t deviceType, int32_t deviceIndex, uint32_t objectId,
                                int32_t eventCode, int32_t nSourceId, int32_t eventData, uint32_t nTimeLow,
                                uint32_t nTimeHigh) {
    VbBoard& b = VbGet();
    std::lock_guard<std::mutex> lock(b.mtx);
    const VbCall call = VbCallBegin(b, VbApi::ZemDrvSetEventDataEx);
    if (call.bFail) return call.nCode;
    if (!VbConnected(b)) return kVbNotConnected;
    if (VbFindObject(b, hQueue, VbKind::Queue) == nullptr) return kVbInvalidHandle;
    EventData event;
    event.timeStamp = (static_cast<uint64_t>(nTimeHigh) << 32) | nTimeLow;
    event.deviceType = deviceType;
    event.deviceIndex = deviceIndex;
    event.objectId = objectId;
    event.eventCode = eventCode;
    event.nSourceId = nSourceId;
    event.eventData = eventData;
    if (!VbPostEvent(b, hQueue, event)) return kVbQueueFull;
    return VbCallEnd(call, kVbSuccess);
}

}  // extern "C"

// Objects behind handles, events, bounded event queues and the scenario's timed events.
// SPDX-License-Identifier: MIT
#include <algorithm>
#include "vb_internal.h"

namespace {

constexpr uint32_t kMaxQueueEntries = 65536;
constexpr auto kPollWait = std::chrono::milliseconds(1);

thread_local VbWakeList* t_pWakes = nullptr;

void SignalEvent(VbBoard& board, ZEM_HANDLE hEvent) {
    VbObject* pEvent = VbFindObject(board, hEvent, VbKind::Event);
    if (pEvent == nullptr) return;
    pEvent->signal.nValue.store(1);
    VbWakeSignalled(pEvent->signal);
}

// Posts the scenario's events on the main queue, each at its time after the queue was enabled, until
// they are done or the session ends.
void PostTimedEvents(VbBoard& board, std::unique_lock<std::mutex>& lock, uint32_t nSession, VbClock::time_point tBase) {
    std::vector<VbEventRule> rules = board.scenario.events;
    std::stable_sort(rules.begin(), rules.end(),
                     [](const VbEventRule& a, const VbEventRule& c) { return a.nMs < c.nMs; });
    for (const VbEventRule& rule : rules) {
        const VbClock::time_point tDue = tBase + std::chrono::milliseconds(rule.nMs);
        while (board.nSession == nSession && VbClock::now() < tDue) board.cvTimer.wait_until(lock, tDue);
        for (uint32_t i = 0; i < rule.nCount; ++i) {
            while (board.nSession == nSession && !VbQueueHasRoom(board, board.hMainQueue, 1)) board.cvRoom.wait(lock);
            if (board.nSession != nSession) return;
            EventData event = rule.event;
            event.timeStamp = VbDriverTime(board);
            VbPostEvent(board, board.hMainQueue, event);
        }
    }
}

void TimerMain(uint32_t nSession, VbClock::time_point tBase) {
    VbBoard& board = VbGet();
    std::unique_lock<std::mutex> lock(board.mtx);
    PostTimedEvents(board, lock, nSession, tBase);
    VbThreadDone(board);
}

}  // namespace

void VbCollectWakes(VbWakeList* pList) { t_pWakes = pList; }

void VbWakeSignalled(VbWaitWord& word) {
    VbWakeList* pList = t_pWakes;
    if (pList == nullptr) {
        VbWaitWordWake(word);
        return;
    }
    for (uint32_t i = 0; i < pList->nCount; ++i) {
        if (pList->apWords[i] == &word) return;
    }
    if (pList->nCount == VbWakeList::kMaxWords) {
        VbWaitWordWake(word);
        return;
    }
    pList->apWords[pList->nCount++] = &word;
}

void VbLockBoard(std::unique_lock<std::mutex>& lock) {
    constexpr int kTries = 200;
    for (int i = 0; i < kTries; ++i) {
        if (lock.try_lock()) return;
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }
    lock.lock();
}

void VbUnlockAndWake(std::unique_lock<std::mutex>& lock) {
    if (lock.owns_lock()) lock.unlock();
    VbWakeList* pList = t_pWakes;
    if (pList == nullptr) return;
    for (uint32_t i = 0; i < pList->nCount; ++i) VbWaitWordWake(*pList->apWords[i]);
    pList->nCount = 0;
}

VbObject& VbNewObject(VbBoard& board, VbKind nKind) {
    VbObject* pObject = new VbObject;
    pObject->nKind = nKind;
    pObject->nSession = board.nSession;
    board.objects.push_back(pObject);
    pObject->hSelf = static_cast<ZEM_HANDLE>(board.objects.size());
    return *pObject;
}

VbObject* VbFindObject(VbBoard& board, ZEM_HANDLE h, VbKind nKind) {
    if (h <= 0 || static_cast<size_t>(h) > board.objects.size()) return nullptr;
    VbObject* pObject = board.objects[static_cast<size_t>(h) - 1];
    if (pObject->nSession != board.nSession || pObject->nKind != nKind) return nullptr;
    return pObject;
}

bool VbPostEvent(VbBoard& board, ZEM_HANDLE hQueue, const EventData& event) {
    VbObject* pQueue = VbFindObject(board, hQueue, VbKind::Queue);
    if (pQueue == nullptr || pQueue->entries.size() >= pQueue->nCapacity) return false;
    pQueue->entries.push_back(event);
    if (pQueue->bEnabled) SignalEvent(board, pQueue->hEvent);
    return true;
}

bool VbQueueHasRoom(VbBoard& board, ZEM_HANDLE hQueue, uint32_t nEntries) {
    VbObject* pQueue = VbFindObject(board, hQueue, VbKind::Queue);
    if (pQueue == nullptr) return true;
    return pQueue->nCapacity - pQueue->entries.size() >= nEntries;
}

void VbEnableQueue(VbBoard& board, VbObject* pQueue, bool bEnable) {
    if (bEnable && !pQueue->bEnabled) pQueue->tEnabled = VbClock::now();
    pQueue->bEnabled = bEnable;
    if (bEnable && !pQueue->entries.empty()) SignalEvent(board, pQueue->hEvent);
    if (bEnable) VbStartTimerIfReady(board);
}

void VbStartTimerIfReady(VbBoard& board) {
    if (board.bTimerStarted || board.scenario.events.empty()) return;
    VbObject* pQueue = VbFindObject(board, board.hMainQueue, VbKind::Queue);
    if (pQueue == nullptr || !pQueue->bEnabled) return;
    board.bTimerStarted = true;
    VbStartThread(board, TimerMain, board.nSession, pQueue->tEnabled);
}

extern "C" {

ZEM_RESULT ZemDrvCreateEvent(ZEM_HANDLE* phEvent) {
    return VbConnectedEntry(VbApi::ZemDrvCreateEvent, [phEvent](VbBoard& board) -> ZEM_RESULT {
        if (phEvent == nullptr) return kVbInvalidParameter;
        *phEvent = VbNewObject(board, VbKind::Event).hSelf;
        return kVbSuccess;
    });
}

ZEM_RESULT ZemDrvCreateEventQueue(uint32_t nEntries, ZEM_HANDLE hEvent, ZEM_HANDLE* phQueue) {
    return VbConnectedEntry(VbApi::ZemDrvCreateEventQueue, [&](VbBoard& board) -> ZEM_RESULT {
        if (phQueue == nullptr || nEntries == 0 || nEntries > kMaxQueueEntries) return kVbInvalidParameter;
        if (hEvent != 0 && VbFindObject(board, hEvent, VbKind::Event) == nullptr) return kVbInvalidHandle;
        VbObject& queue = VbNewObject(board, VbKind::Queue);
        queue.nCapacity = nEntries;
        queue.hEvent = hEvent;
        *phQueue = queue.hSelf;
        return kVbSuccess;
    });
}

ZEM_RESULT ZemDrvWaitForSingleEvent(ZEM_HANDLE hEvent, int32_t nTimeoutMs) {
    return VbConnectedEntry(VbApi::ZemDrvWaitForSingleEvent,
                            [&](VbBoard& board, std::unique_lock<std::mutex>& lock) -> ZEM_RESULT {
        if (nTimeoutMs < ZEM_WAIT_FOREVER) return kVbInvalidParameter;
        if (hEvent == 0) {
            // A queue without an event is polled: keep the poller from spinning.
            lock.unlock();
            std::this_thread::sleep_for(kPollWait);
            return kVbSuccess;
        }
        VbObject* pEvent = VbFindObject(board, hEvent, VbKind::Event);
        if (pEvent == nullptr) return kVbInvalidHandle;
        // Slept on without the lock; the signal is taken under it, by one waiter only.
        const VbClock::time_point tUntil = nTimeoutMs == ZEM_WAIT_FOREVER
                                               ? VbClock::time_point::max()
                                               : VbClock::now() + std::chrono::milliseconds(nTimeoutMs);
        while (pEvent->signal.nValue.load() == 0) {
            if (tUntil != VbClock::time_point::max() && VbClock::now() >= tUntil) {
                return VbConnected(board) ? kVbTimeout : kVbNotConnected;
            }
            const VbClock::time_point tDrive = VbBurstDriverWake(board, hEvent);
            VbUnlockAndWake(lock);
            VbWaitWordSleep(pEvent->signal, 0, std::min(tUntil, tDrive));
            VbLockBoard(lock);
            VbBurstDriverWoke(board, tDrive);
        }
        pEvent->signal.nValue.store(0);
        return kVbSuccess;
    });
}

ZEM_RESULT ZemDrvGetEventData(ZEM_HANDLE hQueue, EventData* pEvent) {
    return VbConnectedEntry(VbApi::ZemDrvGetEventData, [&](VbBoard& board) -> ZEM_RESULT {
        VbObject* pQueue = VbFindObject(board, hQueue, VbKind::Queue);
        if (pQueue == nullptr) return kVbInvalidHandle;
        if (pEvent == nullptr) return kVbInvalidParameter;
        if (!pQueue->bEnabled || pQueue->entries.empty()) return kVbQueueEmpty;
        *pEvent = pQueue->entries.front();
        pQueue->entries.pop_front();
        board.cvRoom.notify_all();
        board.cvEngine.notify_all();
        return kVbSuccess;
    });
}

ZEM_RESULT ZemDrvSetEventDataEx(ZEM_HANDLE hQueue, uint32_t deviceType, int32_t deviceIndex, uint32_t objectId,
                                int32_t eventCode, int32_t nSourceId, int32_t eventData, uint32_t nTimeLow,
                                uint32_t nTimeHigh) {
    return VbConnectedEntry(VbApi::ZemDrvSetEventDataEx, [&](VbBoard& board) -> ZEM_RESULT {
        if (VbFindObject(board, hQueue, VbKind::Queue) == nullptr) return kVbInvalidHandle;
        EventData event;
        event.timeStamp = (static_cast<uint64_t>(nTimeHigh) << 32) | nTimeLow;
        event.deviceType = deviceType;
        event.deviceIndex = deviceIndex;
        event.objectId = objectId;
        event.eventCode = eventCode;
        event.nSourceId = nSourceId;
        event.eventData = eventData;
        return VbPostEvent(board, hQueue, event) ? kVbSuccess : kVbQueueFull;
    });
}

}  // extern "C"

// The Burst device: a DMA engine that moves 8 frames per millisecond from the transmit FIFO out on
// highway 0 and, the board being looped back, into the receive ring; its events and counters.
#include <algorithm>
#include <cstring>
#include "vb_internal.h"

namespace {

constexpr auto kTransferPeriod = std::chrono::milliseconds(1);
// A transmit event not answered by a send within this time no longer holds FIFO room for its answer.
constexpr auto kTxAnswerWindow = std::chrono::milliseconds(64);
// Transfers missed by more than this (a stopped process) are not replayed.
constexpr auto kCatchUpLimit = std::chrono::seconds(1);
// Below this FIFO level (counting answers still due) the engine asks for data without waiting for the
// notification count: a sender answering each event with one buffer then never runs dry.
constexpr uint32_t kTxLowWater = 2 * kVbBufferBytes;
constexpr uint32_t kBufferFrames = kVbBufferBytes / kVbFrameBytes;   // 128
// With the fast clock the engine runs ahead of real time only while both sides keep this much margin,
// so a program that keeps up never sees an underrun or overrun caused by the speed.
constexpr uint32_t kFastTxReserve = 2 * kVbBufferBytes;
constexpr uint32_t kFastRxReserveFrames = 2 * kBufferFrames;
constexpr uint32_t kFastQueueReserve = 4;
constexpr auto kServedWindow = std::chrono::milliseconds(64);
constexpr uint32_t kNotifyAttribute = 10;
constexpr uint32_t kRxEventsOffAttribute = 66;
constexpr uint32_t kTxEventsOffAttribute = 67;

// Counter attributes: the twelve DMA counters of a direction at base + offset.
constexpr uint32_t kRxBase = 13;
constexpr uint32_t kTxBase = 25;
constexpr uint32_t kStarts = 0, kCompletes = 1, kPartial = 2, kFull = 3, kAmount = 5, kOUErrors = 7,
                   kOUErrUser = 8, kNotify = 10, kNotifyPartial = 11;
// FIFO and ring figures.
constexpr uint32_t kRxTrigger = 39, kTxTrigger = 41, kRxCount = 42, kRxPeak = 43, kRxTriggerCount = 44,
                   kTxCount = 45, kTxPeak = 46, kTxTriggerCount = 47;
// Reserved counters: frames received, frames lost, reads with data, empty reads; frames sent, idle
// frames sent, sends, bytes refused because the FIFO was full.
constexpr uint32_t kRxFrames = 50, kRxLostFrames = 51, kRxReads = 52, kRxEmptyReads = 53;
constexpr uint32_t kTxFrames = 59, kTxIdleFrames = 60, kTxSends = 61, kTxRefused = 62;

void Add(VbBoard& b, uint32_t nAttribute, uint64_t n) {
    uint32_t& nCounter = VbBurstCounter(b, nAttribute);
    nCounter = static_cast<uint32_t>(nCounter + n);
}

uint32_t NotifyValue(VbBoard& b) { return std::max<uint32_t>(1, VbBurstCounter(b, kNotifyAttribute)); }

uint32_t FifoTake(VbBurstState& u, uint8_t* pOut, uint32_t cbMax) {
    const uint32_t cb = std::min(cbMax, u.cbTxLevel);
    const uint32_t cbFirst = std::min(cb, kVbTxFifoBytes - u.nTxHead);
    std::memcpy(pOut, u.txFifo.data() + u.nTxHead, cbFirst);
    std::memcpy(pOut + cbFirst, u.txFifo.data(), cb - cbFirst);
    u.nTxHead = (u.nTxHead + cb) % kVbTxFifoBytes;
    u.cbTxLevel -= cb;
    return cb;
}

void FifoPut(VbBurstState& u, const uint8_t* p, uint32_t cb) {
    const uint32_t nTail = (u.nTxHead + u.cbTxLevel) % kVbTxFifoBytes;
    const uint32_t cbFirst = std::min(cb, kVbTxFifoBytes - nTail);
    std::memcpy(u.txFifo.data() + nTail, p, cbFirst);
    std::memcpy(u.txFifo.data(), p + cbFirst, cb - cbFirst);
    u.cbTxLevel += cb;
}

void RingPop(VbBurstState& u, uint32_t nFrames) {
    u.nRxHead = (u.nRxHead + nFrames) % kVbRxRingFrames;
    u.nRxCount -= nFrames;
}

// Stores one arriving frame; a full ring loses its oldest frame. Returns the frames lost.
uint32_t RingPush(VbBoard& b, const uint8_t* pFrame, uint64_t nTime) {
    VbBurstState& u = b.burst;
    ++u.nFramesReceived;
    if (u.nLoseCarry > 0) {
        --u.nLoseCarry;
        return 0;
    }
    uint32_t nLost = 0;
    if (u.nRxCount == kVbRxRingFrames) {
        RingPop(u, 1);
        nLost = 1;
    }
    const uint32_t nSlot = (u.nRxHead + u.nRxCount) % kVbRxRingFrames;
    std::memcpy(u.rxRing.data() + static_cast<size_t>(nSlot) * kVbFrameBytes, pFrame, kVbFrameBytes);
    u.rxId[nSlot] = u.nFramesReceived;
    u.rxTime[nSlot] = nTime;
    ++u.nRxCount;
    return nLost;
}

void UpdateFigures(VbBoard& b) {
    VbBurstState& u = b.burst;
    const uint32_t nNotify = NotifyValue(b);
    VbBurstCounter(b, kRxTrigger) = nNotify;
    VbBurstCounter(b, kTxTrigger) = nNotify;
    VbBurstCounter(b, kRxCount) = u.nRxCount * kVbFrameBytes;
    VbBurstCounter(b, kRxPeak) = std::max(VbBurstCounter(b, kRxPeak), u.nRxCount * kVbFrameBytes);
    VbBurstCounter(b, kRxTriggerCount) = u.nSinceRx;
    VbBurstCounter(b, kTxCount) = u.cbTxLevel;
    VbBurstCounter(b, kTxPeak) = std::max(VbBurstCounter(b, kTxPeak), u.cbTxLevel);
    VbBurstCounter(b, kTxTriggerCount) = u.nSinceTx;
}

bool PostBurstEvent(VbBoard& b, int32_t nCode) {
    VbObject* pDevice = VbFindObject(b, b.burst.hDevice, VbKind::Device);
    if (pDevice == nullptr) return false;
    EventData event = {};
    event.timeStamp = VbDriverTime(b);
    event.deviceType = ZEM_DEVTYPE_BURST;
    event.objectId = static_cast<uint32_t>(b.burst.hDevice);
    event.eventCode = nCode;
    return VbPostEvent(b, pDevice->hQueue, event);
}

// Posts a transmit event when the FIFO has room for one more answer and either the notification count
// is reached or the FIFO, with the answers still due, is running low.
void MaybePostTx(VbBoard& b, VbClock::time_point tNow) {
    VbBurstState& u = b.burst;
    while (!u.txPending.empty() && tNow - u.txPending.front() > kTxAnswerWindow) u.txPending.pop_front();
    if (u.bTxEventsOff) return;
    const uint64_t cbProjected = u.cbTxLevel + static_cast<uint64_t>(u.txPending.size()) * kVbBufferBytes;
    if (cbProjected + kVbBufferBytes > kVbTxFifoBytes) return;
    const bool bDue = u.nSinceTx >= NotifyValue(b);
    if (!bDue && cbProjected >= kTxLowWater) return;
    if (!PostBurstEvent(b, ZEM_BURST_EVENT_TX)) return;
    u.txPending.push_back(tNow);
    u.nSinceTx = 0;
    Add(b, kTxBase + kNotify, 1);
    if (!bDue) Add(b, kTxBase + kNotifyPartial, 1);
}

void TransmitCounters(VbBoard& b, uint32_t cbData) {
    VbBurstState& u = b.burst;
    Add(b, kTxBase + kStarts, 1);
    Add(b, kTxBase + kCompletes, 1);
    Add(b, kTxBase + kAmount, cbData);
    if (cbData < kVbTransferBytes) {
        Add(b, kTxBase + kOUErrors, 1);
        Add(b, kTxBase + kOUErrUser, (kVbTransferBytes - cbData) / kVbFrameBytes);
        Add(b, kTxIdleFrames, (kVbTransferBytes - cbData) / kVbFrameBytes);
        if (cbData > 0) Add(b, kTxBase + kPartial, 1);
    }
    const uint64_t cbBefore = u.cbTxSent;
    u.cbTxSent += cbData;
    Add(b, kTxFrames, u.cbTxSent / kVbFrameBytes - cbBefore / kVbFrameBytes);
    if (u.cbTxSent / kVbBufferBytes != cbBefore / kVbBufferBytes) Add(b, kTxBase + kFull, 1);
}

void Receive(VbBoard& b, const uint8_t* pData, uint64_t nTime) {
    VbBurstState& u = b.burst;
    const uint64_t nBefore = u.nFramesReceived;
    uint32_t nLost = 0;
    for (uint32_t f = 0; f < kVbTransferFrames; ++f) nLost += RingPush(b, pData + f * kVbFrameBytes, nTime);
    u.nLastFrameTime = nTime;
    Add(b, kRxBase + kStarts, 1);
    Add(b, kRxBase + kCompletes, 1);
    Add(b, kRxBase + kAmount, kVbTransferBytes);
    Add(b, kRxFrames, kVbTransferFrames);
    if (nLost > 0) {
        Add(b, kRxBase + kOUErrors, 1);
        Add(b, kRxBase + kOUErrUser, nLost);
        Add(b, kRxLostFrames, nLost);
    }
    if (u.nFramesReceived / kBufferFrames != nBefore / kBufferFrames) Add(b, kRxBase + kFull, 1);
}

// One DMA transfer in each direction, then the notifications it is due.
void Transfer(VbBoard& b, VbClock::time_point tNow) {
    VbBurstState& u = b.burst;
    const uint64_t nTime = VbDriverTime(b);
    uint8_t abOut[kVbTransferBytes];
    const uint32_t cbData = FifoTake(u, abOut, kVbTransferBytes);
    std::memset(abOut + cbData, 0xFF, kVbTransferBytes - cbData);
    TransmitCounters(b, cbData);
    if (b.scenario.bLoopOff) {
        uint8_t abIdle[kVbTransferBytes];
        std::memset(abIdle, 0xFF, sizeof(abIdle));
        Receive(b, abIdle, nTime);
    } else {
        Receive(b, abOut, nTime);
    }
    if (++u.nSinceRx >= NotifyValue(b)) {
        u.nSinceRx = 0;
        if (!u.bRxEventsOff && PostBurstEvent(b, ZEM_BURST_EVENT_RX)) {
            Add(b, kRxBase + kNotify, 1);
            if (u.nRxCount < kBufferFrames) Add(b, kRxBase + kNotifyPartial, 1);
        }
    }
    ++u.nSinceTx;
    MaybePostTx(b, tNow);
    UpdateFigures(b);
}

// A side the program has not used lately does not hold the engine back; with neither in use it keeps
// the real rate instead of spinning.
bool CanRunAhead(VbBoard& b, VbClock::time_point tNow) {
    const VbBurstState& u = b.burst;
    const bool bSending = tNow - u.tLastSend < kServedWindow;
    const bool bReading = tNow - u.tLastRead < kServedWindow;
    if (!bSending && !bReading) return false;
    if (bSending && u.cbTxLevel < kFastTxReserve) return false;
    if (bReading && kVbRxRingFrames - u.nRxCount < kFastRxReserveFrames) return false;
    VbObject* pDevice = VbFindObject(b, u.hDevice, VbKind::Device);
    return pDevice == nullptr || VbQueueHasRoom(b, pDevice->hQueue, kFastQueueReserve);
}

// The engine thread of one session. Transfers are due every millisecond on the steady clock; missed
// ones are made up at once, so the rate holds on a loaded machine.
void EngineMain(uint32_t nSession) {
    VbBoard& b = VbGet();
    std::unique_lock<std::mutex> lock(b.mtx);
    while (b.nSession == nSession) {
        VbBurstState& u = b.burst;
        if (!u.bEnabled) {
            b.cvEngine.wait(lock);
            continue;
        }
        const VbClock::time_point tNow = VbClock::now();
        if (b.scenario.bClockFast && CanRunAhead(b, tNow)) {
            Transfer(b, tNow);
            u.tNext = tNow + kTransferPeriod;
            lock.unlock();
            std::this_thread::yield();
            lock.lock();
            continue;
        }
        if (tNow < u.tNext) {
            b.cvEngine.wait_until(lock, u.tNext);
            continue;
        }
        if (tNow - u.tNext > kCatchUpLimit) u.tNext = tNow;
        Transfer(b, tNow);
        u.tNext += kTransferPeriod;
        if (u.tNext <= tNow) {
            // Catching up: let waiting callers in between two transfers.
            lock.unlock();
            lock.lock();
        }
    }
    VbThreadDone(b);
}

// The scenario's change for the n-th read with data, if any: the last matching line wins.
const VbRxRule* FindRxRule(const VbBoard& b, uint32_t nRead, VbRxAction nAction) {
    const VbRxRule* pFound = nullptr;
    for (const VbRxRule& rule : b.scenario.rx) {
        if (rule.nRead == nRead && rule.nAction == nAction) pFound = &rule;
    }
    return pFound;
}

}  // namespace

void VbBurstReset(VbBoard& b) {
    VbBurstState& u = b.burst;
    u.hDevice = 0;
    u.bEnabled = false;
    u.bRxEventsOff = false;
    u.bTxEventsOff = false;
    u.nTxHead = 0;
    u.cbTxLevel = 0;
    u.txPending.clear();
    u.cbTxSent = 0;
    u.nRxHead = 0;
    u.nRxCount = 0;
    u.nFramesReceived = 0;
    u.nLastFrameTime = 0;
    u.nLastReadId = 0;
    u.nLastReadTime = 0;
    u.nLoseCarry = 0;
    u.tNext = VbClock::now();
    u.nSinceRx = 0;
    u.nSinceTx = 0;
    u.nReadsWithData = 0;
    u.nSends = 0;
    u.tLastSend = VbClock::time_point();
    u.tLastRead = VbClock::time_point();
}

void VbBurstEnable(VbBoard& b, bool bEnable) {
    VbBurstState& u = b.burst;
    if (bEnable == u.bEnabled) return;
    u.bEnabled = bEnable;
    if (bEnable) {
        const VbClock::time_point tNow = VbClock::now();
        u.bRxEventsOff = VbBurstCounter(b, kRxEventsOffAttribute) != 0;
        u.bTxEventsOff = VbBurstCounter(b, kTxEventsOffAttribute) != 0;
        u.tNext = tNow + kTransferPeriod;
        u.nSinceTx = NotifyValue(b);
        MaybePostTx(b, tNow);
        UpdateFigures(b);
        if (!b.bEngineStarted) {
            b.bEngineStarted = true;
            VbStartThread(b, EngineMain, b.nSession);
        }
    }
    b.cvEngine.notify_all();
}

extern "C" {

ZEM_RESULT ZemBurstSendData(ZEM_HANDLE hBurst, uint32_t nHighway, const uint8_t* pBuffer, uint32_t* pcbLength) {
    VbBoard& b = VbGet();
    std::lock_guard<std::mutex> lock(b.mtx);
    const VbCall call = VbCallBegin(b, VbApi::ZemBurstSendData);
    if (call.bFail) return call.nCode;
    if (!VbConnected(b)) return kVbNotConnected;
    VbBurstState& u = b.burst;
    if (hBurst != u.hDevice || VbFindObject(b, hBurst, VbKind::Device) == nullptr) return kVbInvalidHandle;
    if (pcbLength == nullptr || nHighway != 0 || (*pcbLength > 0 && pBuffer == nullptr)) return kVbInvalidParameter;
    uint32_t cbOffered = *pcbLength;
    ++u.nSends;
    u.tLastSend = VbClock::now();
    for (const VbTxRule& rule : b.scenario.tx) {
        if (rule.nSend == u.nSends) cbOffered = std::min(*pcbLength, rule.cbAccept);
    }
    const uint32_t cbTaken = std::min(cbOffered, kVbTxFifoBytes - u.cbTxLevel);
    FifoPut(u, pBuffer, cbTaken);
    Add(b, kTxSends, 1);
    Add(b, kTxRefused, *pcbLength - cbTaken);
    // A send answers the newest event; events nobody answered (a sender not yet running) age out.
    if (!u.txPending.empty()) u.txPending.pop_back();
    UpdateFigures(b);
    b.cvEngine.notify_all();
    *pcbLength = cbTaken;
    return VbCallEnd(call, kVbSuccess);
}

ZEM_RESULT ZemBurstReadDataEx(ZEM_HANDLE hBurst, int32_t nSourceId, uint8_t* pBuffer, uint32_t* pcbLength,
                              uint64_t* pnFrameRefId, uint64_t* pnTime) {
    VbBoard& b = VbGet();
    std::lock_guard<std::mutex> lock(b.mtx);
    const VbCall call = VbCallBegin(b, VbApi::ZemBurstReadDataEx);
    if (call.bFail) return call.nCode;
    if (!VbConnected(b)) return kVbNotConnected;
    VbBurstState& u = b.burst;
    if (hBurst != u.hDevice || VbFindObject(b, hBurst, VbKind::Device) == nullptr) return kVbInvalidHandle;
    if (pcbLength == nullptr || nSourceId < 0 || nSourceId > 1 || (*pcbLength > 0 && pBuffer == nullptr)) {
        return kVbInvalidParameter;
    }
    const uint32_t cbAsked = *pcbLength;
    if (nSourceId == 0) u.tLastRead = VbClock::now();
    // Highway 1 carries nothing on this board; highway 0 is the looped one.
    if (nSourceId != 0 || u.nRxCount == 0 || cbAsked < kVbFrameBytes) {
        Add(b, kRxEmptyReads, 1);
        *pcbLength = 0;
        if (pnFrameRefId != nullptr) *pnFrameRefId = u.nLastReadId;
        if (pnTime != nullptr) *pnTime = u.nLastReadTime;
        return VbCallEnd(call, kVbSuccess);
    }
    const uint32_t nRead = ++u.nReadsWithData;
    const VbRxRule* pLose = FindRxRule(b, nRead, VbRxAction::Lose);
    if (pLose != nullptr) {
        const uint32_t nDropped = static_cast<uint32_t>(std::min<uint64_t>(pLose->nValue, u.nRxCount));
        RingPop(u, nDropped);
        Add(b, kRxLostFrames, nDropped);
        u.nLoseCarry += pLose->nValue - nDropped;
    }
    const VbRxRule* pLength = FindRxRule(b, nRead, VbRxAction::Length);
    uint32_t nFrames = std::min(u.nRxCount, cbAsked / kVbFrameBytes);
    uint32_t cbOut = nFrames * kVbFrameBytes;
    if (pLength != nullptr) {
        cbOut = static_cast<uint32_t>(std::min<uint64_t>(pLength->nValue, cbAsked));
        nFrames = std::min(u.nRxCount, (cbOut + kVbFrameBytes - 1) / kVbFrameBytes);
    }
    for (uint32_t i = 0; i < nFrames; ++i) {
        const uint32_t nSlot = (u.nRxHead + i) % kVbRxRingFrames;
        const uint32_t cbFrame = std::min(kVbFrameBytes, cbOut - i * kVbFrameBytes);
        std::memcpy(pBuffer + i * kVbFrameBytes, u.rxRing.data() + static_cast<size_t>(nSlot) * kVbFrameBytes, cbFrame);
    }
    if (cbOut > nFrames * kVbFrameBytes) std::memset(pBuffer + nFrames * kVbFrameBytes, 0xFF, cbOut - nFrames * kVbFrameBytes);
    if (nFrames > 0) {
        const uint32_t nLast = (u.nRxHead + nFrames - 1) % kVbRxRingFrames;
        u.nLastReadId = u.rxId[nLast];
        u.nLastReadTime = u.rxTime[nLast];
        RingPop(u, nFrames);
    }
    const VbRxRule* pFrameRef = FindRxRule(b, nRead, VbRxAction::FrameRef);
    for (const VbRxRule& rule : b.scenario.rx) {
        if (rule.nRead == nRead && rule.nAction == VbRxAction::Flip && rule.nValue < cbOut) {
            pBuffer[rule.nValue] = static_cast<uint8_t>(pBuffer[rule.nValue] ^ rule.nMask);
        }
    }
    Add(b, kRxReads, 1);
    if (cbOut < cbAsked) Add(b, kRxBase + kPartial, 1);
    UpdateFigures(b);
    b.cvEngine.notify_all();
    *pcbLength = cbOut;
    if (pnFrameRefId != nullptr) *pnFrameRefId = pFrameRef != nullptr ? pFrameRef->nValue : u.nLastReadId;
    if (pnTime != nullptr) *pnTime = u.nLastReadTime;
    return VbCallEnd(call, kVbSuccess);
}

}  // extern "C"

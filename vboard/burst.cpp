// The Burst device: a DMA engine that moves 8 frames per millisecond from the transmit FIFO out on
// highway 0 and, the board being looped back, into the receive ring; its events and counters.
// SPDX-License-Identifier: MIT
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "vb_internal.h"

namespace {

constexpr auto kTransferPeriod = std::chrono::milliseconds(1);
// A transmit event not answered by a send within this much engine time (which stands still while the
// engine waits for the program) no longer holds FIFO room for its answer.
constexpr auto kTxAnswerWindow = std::chrono::milliseconds(100);
// Transfers missed by more than this (a stopped process) are not replayed. The strict clock replays a
// longer stop, so that its losses show as on the board.
constexpr auto kCatchUpLimit = std::chrono::seconds(1);
constexpr auto kStrictCatchUpLimit = std::chrono::seconds(60);
// The sleeping engine wakes at least this often (in transfers), whatever is due.
constexpr uint32_t kMaxSleepTransfers = 32;
using Ticks = std::chrono::duration<int64_t, std::ratio<1, 10000000>>;  // driver time, 100 ns
// Below this FIFO level (counting answers still due) the engine asks for data without waiting for the
// notification count: a sender answering each event with one buffer then never runs dry.
constexpr uint32_t kTxLowWater = 2 * kVbBufferBytes;
constexpr uint32_t kBufferFrames = kVbBufferBytes / kVbFrameBytes;   // 128
// With the fast clock the engine runs ahead of real time only while the sides in use keep this much
// margin, so a program that keeps up never sees an underrun or overrun caused by the speed.
constexpr uint32_t kFastTxReserve = 2 * kVbBufferBytes;
constexpr uint32_t kFastRxReserveFrames = 2 * kBufferFrames;
constexpr uint32_t kFastQueueReserve = 4;
constexpr uint32_t kFastCallTransfers = kBufferFrames / kVbTransferFrames;  // one buffer
// While the program's calls run ahead themselves, the engine thread keeps out of their way this long.
constexpr auto kCallAheadQuiet = std::chrono::milliseconds(1);
// A side the program sent to / read from within this time is in use: longer than the FIFO and the ring
// last (64 ms each), so a side the program left is never in use while the engine waits for it.
constexpr auto kServedWindow = std::chrono::milliseconds(100);
// While a waiter on the device's event drives the engine's work, the engine thread stands by this long
// after the work is due, in case that thread is kept from running or leaves to do other work.
constexpr auto kDriverStandby = std::chrono::milliseconds(100);
// How far behind time the engine may fall waiting for a program that uses a side but is late.
constexpr auto kMaxWaitForProgram = std::chrono::milliseconds(250);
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

void Add(VbBoard& board, uint32_t nAttribute, uint64_t n) {
    uint32_t& nCounter = VbBurstCounter(board, nAttribute);
    nCounter = static_cast<uint32_t>(nCounter + n);
}

uint32_t NotifyValue(VbBoard& board) { return std::max<uint32_t>(1, VbBurstCounter(board, kNotifyAttribute)); }

uint32_t FifoTake(VbBurstState& burst, uint8_t* pOut, uint32_t cbMax) {
    const uint32_t cb = std::min(cbMax, burst.cbTxLevel);
    const uint32_t cbFirst = std::min(cb, kVbTxFifoBytes - burst.nTxHead);
    std::memcpy(pOut, burst.txFifo.data() + burst.nTxHead, cbFirst);
    std::memcpy(pOut + cbFirst, burst.txFifo.data(), cb - cbFirst);
    burst.nTxHead = (burst.nTxHead + cb) % kVbTxFifoBytes;
    burst.cbTxLevel -= cb;
    return cb;
}

void FifoPut(VbBurstState& burst, const uint8_t* p, uint32_t cb) {
    const uint32_t nTail = (burst.nTxHead + burst.cbTxLevel) % kVbTxFifoBytes;
    const uint32_t cbFirst = std::min(cb, kVbTxFifoBytes - nTail);
    std::memcpy(burst.txFifo.data() + nTail, p, cbFirst);
    std::memcpy(burst.txFifo.data(), p + cbFirst, cb - cbFirst);
    burst.cbTxLevel += cb;
}

void RingPop(VbBurstState& burst, uint32_t nFrames) {
    burst.nRxHead = (burst.nRxHead + nFrames) % kVbRxRingFrames;
    burst.nRxCount -= nFrames;
}

// Stores arriving frames; a full ring loses its oldest frames, one for each frame beyond its room.
// Returns the frames lost.
uint32_t RingPush(VbBoard& board, const uint8_t* pFrames, uint32_t nFrames, uint64_t nTime) {
    VbBurstState& burst = board.burst;
    uint32_t nLost = 0;
    uint32_t f = 0;
    for (; f < nFrames && burst.nLoseCarry > 0; ++f) {
        ++burst.nFramesReceived;
        --burst.nLoseCarry;
    }
    // In runs of frames that fit without wrapping, each run copied at once; the frames a full ring
    // loses go at once too, as they would have one by one.
    while (f < nFrames) {
        const uint32_t nRoom = kVbRxRingFrames - burst.nRxCount;
        if (nRoom < nFrames - f) {
            const uint32_t nDrop = std::min(burst.nRxCount, nFrames - f - nRoom);
            RingPop(burst, nDrop);
            nLost += nDrop;
        }
        const uint32_t nSlot = (burst.nRxHead + burst.nRxCount) % kVbRxRingFrames;
        const uint32_t nRun =
            std::min({nFrames - f, kVbRxRingFrames - nSlot, kVbRxRingFrames - burst.nRxCount});
        std::memcpy(burst.rxRing.data() + static_cast<size_t>(nSlot) * kVbFrameBytes,
                    pFrames + static_cast<size_t>(f) * kVbFrameBytes, static_cast<size_t>(nRun) * kVbFrameBytes);
        for (uint32_t k = 0; k < nRun; ++k) {
            burst.rxId[nSlot + k] = ++burst.nFramesReceived;
            burst.rxTime[nSlot + k] = nTime;
        }
        burst.nRxCount += nRun;
        f += nRun;
    }
    return nLost;
}

void UpdateFigures(VbBoard& board) {
    VbBurstState& burst = board.burst;
    const uint32_t nNotify = NotifyValue(board);
    VbBurstCounter(board, kRxTrigger) = nNotify;
    VbBurstCounter(board, kTxTrigger) = nNotify;
    VbBurstCounter(board, kRxCount) = burst.nRxCount * kVbFrameBytes;
    VbBurstCounter(board, kRxPeak) = std::max(VbBurstCounter(board, kRxPeak), burst.nRxCount * kVbFrameBytes);
    VbBurstCounter(board, kRxTriggerCount) = burst.nSinceRx;
    VbBurstCounter(board, kTxCount) = burst.cbTxLevel;
    VbBurstCounter(board, kTxPeak) = std::max(VbBurstCounter(board, kTxPeak), burst.cbTxLevel);
    VbBurstCounter(board, kTxTriggerCount) = burst.nSinceTx;
}

bool PostBurstEvent(VbBoard& board, int32_t nCode) {
    VbObject* pDevice = VbFindObject(board, board.burst.hDevice, VbKind::Device);
    if (pDevice == nullptr) return false;
    EventData event = {};
    event.timeStamp = VbDriverTime(board);
    event.deviceType = ZEM_DEVTYPE_BURST;
    event.objectId = static_cast<uint32_t>(board.burst.hDevice);
    event.eventCode = nCode;
    return VbPostEvent(board, pDevice->hQueue, event);
}

// Posts a transmit event when the FIFO has room for one more answer and either the notification count
// is reached or the FIFO, with the answers still due, is running low. One due within the next half
// period goes out with a receive event of this transfer (bWithRx): in steady state the two then share
// a transfer, and the engine and the program wake once a period for both instead of twice.
void MaybePostTx(VbBoard& board, bool bWithRx = false) {
    VbBurstState& burst = board.burst;
    const VbClock::time_point tEngine = burst.tNext;
    while (!burst.txPending.empty() && tEngine - burst.txPending.front() > kTxAnswerWindow) {
        burst.txPending.pop_front();
    }
    if (burst.bTxEventsOff) return;
    const uint64_t cbProjected = burst.cbTxLevel + static_cast<uint64_t>(burst.txPending.size()) * kVbBufferBytes;
    if (cbProjected + kVbBufferBytes > kVbTxFifoBytes) return;
    const bool bDue = burst.nSinceTx >= NotifyValue(board);
    const bool bWithRxEarly = bWithRx && 2 * burst.nSinceTx >= NotifyValue(board);
    if (!bDue && !bWithRxEarly && cbProjected >= kTxLowWater) return;
    if (!PostBurstEvent(board, ZEM_BURST_EVENT_TX)) return;
    burst.txPending.push_back(tEngine);
    if (!burst.bTxAwaitingSend) {
        burst.bTxAwaitingSend = true;
        burst.tTxEventPosted = VbClock::now();
    }
    burst.nSinceTx = 0;
    Add(board, kTxBase + kNotify, 1);
    if (!bDue) Add(board, kTxBase + kNotifyPartial, 1);
}

void TransmitCounters(VbBoard& board, uint32_t cbData) {
    VbBurstState& burst = board.burst;
    Add(board, kTxBase + kStarts, 1);
    Add(board, kTxBase + kCompletes, 1);
    Add(board, kTxBase + kAmount, cbData);
    if (cbData < kVbTransferBytes) {
        Add(board, kTxBase + kOUErrors, 1);
        Add(board, kTxBase + kOUErrUser, (kVbTransferBytes - cbData) / kVbFrameBytes);
        Add(board, kTxIdleFrames, (kVbTransferBytes - cbData) / kVbFrameBytes);
        if (cbData > 0) Add(board, kTxBase + kPartial, 1);
    }
    const uint64_t cbBefore = burst.cbTxSent;
    burst.cbTxSent += cbData;
    Add(board, kTxFrames, burst.cbTxSent / kVbFrameBytes - cbBefore / kVbFrameBytes);
    if (burst.cbTxSent / kVbBufferBytes != cbBefore / kVbBufferBytes) Add(board, kTxBase + kFull, 1);
}

void Receive(VbBoard& board, const uint8_t* pData, uint64_t nTime) {
    VbBurstState& burst = board.burst;
    const uint64_t nBefore = burst.nFramesReceived;
    const uint32_t nLost = RingPush(board, pData, kVbTransferFrames, nTime);
    burst.nLastFrameTime = nTime;
    Add(board, kRxBase + kStarts, 1);
    Add(board, kRxBase + kCompletes, 1);
    Add(board, kRxBase + kAmount, kVbTransferBytes);
    Add(board, kRxFrames, kVbTransferFrames);
    if (nLost > 0) {
        Add(board, kRxBase + kOUErrors, 1);
        Add(board, kRxBase + kOUErrUser, nLost);
        Add(board, kRxLostFrames, nLost);
    }
    if (burst.nFramesReceived / kBufferFrames != nBefore / kBufferFrames) Add(board, kRxBase + kFull, 1);
}

// A FIFO nobody has fed within kServedWindow of the transfer due at tEngine (no sender running) hears of
// its room only in a transfer that posts a receive event: an idle program then wakes once a period for
// both events, as in steady state. Not with the fast clock, nor with receive events off.
bool TxWaitsForRx(const VbBoard& board, VbClock::time_point tEngine) {
    const VbBurstState& burst = board.burst;
    return !board.scenario.bClockFast && !burst.bRxEventsOff && tEngine - burst.tLastSend >= kServedWindow;
}

// One DMA transfer in each direction, carrying driver time nTime, then the notifications it is due.
// The caller brings the FIFO and ring figures up to date after its last transfer (UpdateFigures): within
// a run of transfers the ring only fills and the FIFO only empties, so the peaks come out the same.
void Transfer(VbBoard& board, uint64_t nTime) {
    VbBurstState& burst = board.burst;
    if (!board.scenario.bLoopOff && burst.cbTxLevel >= kVbTransferBytes &&
        burst.nTxHead + kVbTransferBytes <= kVbTxFifoBytes) {
        // A whole transfer's data in one piece of the FIFO (a sender of whole buffers keeps it so) goes
        // out and comes back into the ring straight from there; nothing writes the FIFO meanwhile.
        const uint8_t* pOut = burst.txFifo.data() + burst.nTxHead;
        burst.nTxHead = (burst.nTxHead + kVbTransferBytes) % kVbTxFifoBytes;
        burst.cbTxLevel -= kVbTransferBytes;
        TransmitCounters(board, kVbTransferBytes);
        Receive(board, pOut, nTime);
    } else {
        uint8_t abOut[kVbTransferBytes];
        const uint32_t cbData = FifoTake(burst, abOut, kVbTransferBytes);
        std::memset(abOut + cbData, 0xFF, kVbTransferBytes - cbData);
        TransmitCounters(board, cbData);
        if (board.scenario.bLoopOff) {
            uint8_t abIdle[kVbTransferBytes];
            std::memset(abIdle, 0xFF, sizeof(abIdle));
            Receive(board, abIdle, nTime);
        } else {
            Receive(board, abOut, nTime);
        }
    }
    bool bRxPosted = false;
    if (++burst.nSinceRx >= NotifyValue(board)) {
        burst.nSinceRx = 0;
        if (!burst.bRxEventsOff && PostBurstEvent(board, ZEM_BURST_EVENT_RX)) {
            bRxPosted = true;
            Add(board, kRxBase + kNotify, 1);
            if (burst.nRxCount < kBufferFrames) Add(board, kRxBase + kNotifyPartial, 1);
        }
    }
    ++burst.nSinceTx;
    if (bRxPosted || !TxWaitsForRx(board, burst.tNext)) MaybePostTx(board, bRxPosted);
}

// A side the program has not used lately does not hold the engine back; with neither in use it keeps
// the real rate instead of spinning.
bool CanRunAhead(VbBoard& board, VbClock::time_point tNow) {
    const VbBurstState& burst = board.burst;
    const bool bSending = tNow - burst.tLastSend < kServedWindow;
    const bool bReading = tNow - burst.tLastRead < kServedWindow;
    if (!bSending && !bReading) return false;
    if (bSending && burst.cbTxLevel < kFastTxReserve) return false;
    if (bReading && kVbRxRingFrames - burst.nRxCount < kFastRxReserveFrames) return false;
    VbObject* pDevice = VbFindObject(board, burst.hDevice, VbKind::Device);
    return pDevice == nullptr || VbQueueHasRoom(board, pDevice->hQueue, kFastQueueReserve);
}

// A transfer now would lose data of a side the program is serving: the transmit FIFO lacks a
// transfer's data, or the receive ring lacks room for one. A program starved of the CPU (a loaded
// machine) is waited for, up to kMaxWaitForProgram behind time; the transfers it missed then follow at
// once, so nothing is lost and the rate still holds. A side is served when the program used it within
// kServedWindow of the engine's own time (tNext), which stands still while the whole process does.
// The strict clock never waits, as the board does not.
bool MustWaitForProgram(VbBoard& board, VbClock::time_point tNow) {
    const VbBurstState& burst = board.burst;
    if (board.scenario.bClockStrict || tNow - burst.tNext >= kMaxWaitForProgram) return false;
    const bool bSending = burst.tNext - burst.tLastSend < kServedWindow;
    const bool bReading = burst.tNext - burst.tLastRead < kServedWindow;
    return (bSending && burst.cbTxLevel < kVbTransferBytes) ||
           (bReading && kVbRxRingFrames - burst.nRxCount < kVbTransferFrames);
}

// Driver time of a transfer due at tDue, the driver time being nRefTime at tRef: a transfer made up
// late carries the time it was due.
uint64_t DueDriverTime(const VbBoard& board, uint64_t nRefTime, VbClock::time_point tDue, VbClock::time_point tRef) {
    if (board.scenario.bTimeFrozen || tDue >= tRef) return nRefTime;
    const int64_t nLate = std::chrono::duration_cast<Ticks>(tRef - tDue).count();
    return nRefTime - static_cast<uint64_t>(nLate);
}

// Makes up, in order, every transfer due by tNow, each as it would have gone at its time. The
// forgiving real clock stops at a transfer that has to wait for a late program (bWaitingForProgram).
void CatchUp(VbBoard& board, VbClock::time_point tNow) {
    VbBurstState& burst = board.burst;
    burst.bWaitingForProgram = false;
    if (!burst.bEnabled || burst.tNext > tNow) return;
    const auto limit = board.scenario.bClockStrict ? kStrictCatchUpLimit : kCatchUpLimit;
    if (tNow - burst.tNext > limit) burst.tNext = tNow;
    // The two clocks read back to back, so that every catch-up stamps its transfers alike.
    const VbClock::time_point tRef = VbClock::now();
    const uint64_t nRefTime = VbDriverTime(board);
    bool bMoved = false;
    while (burst.tNext <= tNow) {
        if (MustWaitForProgram(board, tNow)) {
            if (bMoved) UpdateFigures(board);
            burst.bWaitingForProgram = true;
            MaybePostTx(board);
            return;
        }
        Transfer(board, DueDriverTime(board, nRefTime, burst.tNext, tRef));
        burst.tNext += kTransferPeriod;
        bMoved = true;
    }
    if (bMoved) UpdateFigures(board);
}

// Fast clock: a call that serves a side runs the engine ahead itself, up to kFastCallTransfers
// transfers while the program keeps its margins, instead of waiting for the engine thread to be woken
// (a wake-up on another CPU costs more than the transfers).
void RunAheadInCall(VbBoard& board, VbClock::time_point tNow) {
    VbBurstState& burst = board.burst;
    if (!board.scenario.bClockFast || !burst.bEnabled) return;
    for (uint32_t n = 0; n < kFastCallTransfers && CanRunAhead(board, tNow); ++n) {
        burst.tCallAhead = tNow;
        CatchUp(board, tNow);
        Transfer(board, VbDriverTime(board));
        burst.tNext = tNow + kTransferPeriod;
    }
    UpdateFigures(board);
}

// How many transfers from tNext until the first that posts an event (1: the one at tNext), at most
// kMaxSleepTransfers. Follows the rules of Transfer and MaybePostTx with nothing sent or read meanwhile.
uint32_t TransfersToNextEvent(VbBoard& board) {
    const VbBurstState& burst = board.burst;
    const uint32_t nNotify = NotifyValue(board);
    uint32_t nFirst = kMaxSleepTransfers;
    if (!burst.bRxEventsOff) nFirst = std::min(nFirst, nNotify > burst.nSinceRx ? nNotify - burst.nSinceRx : 1u);
    if (burst.bTxEventsOff) return nFirst;
    for (uint32_t k = 1; k < nFirst; ++k) {
        const VbClock::time_point tEngine = burst.tNext + (k - 1) * kTransferPeriod;
        if (TxWaitsForRx(board, tEngine)) continue;
        uint64_t nPending = 0;
        for (const VbClock::time_point tPosted : burst.txPending) {
            if (tEngine - tPosted <= kTxAnswerWindow) ++nPending;
        }
        const uint64_t cbTaken = static_cast<uint64_t>(k) * kVbTransferBytes;
        const uint64_t cbLevel = burst.cbTxLevel > cbTaken ? burst.cbTxLevel - cbTaken : 0;
        const uint64_t cbProjected = cbLevel + nPending * kVbBufferBytes;
        if (cbProjected + kVbBufferBytes > kVbTxFifoBytes) continue;
        if (burst.nSinceTx + k >= nNotify || cbProjected < kTxLowWater) return k;
    }
    return nFirst;
}

// When the engine thread must next wake at the real rate: for the next event, or at the end of its
// wait for a late program. Everything between is made up lazily.
VbClock::time_point NextWake(VbBoard& board) {
    const VbBurstState& burst = board.burst;
    if (!burst.bEnabled) return VbClock::time_point::max();
    if (burst.bWaitingForProgram) return burst.tNext + kMaxWaitForProgram;
    return burst.tNext + (TransfersToNextEvent(board) - 1) * kTransferPeriod;
}

// Wakes the engine thread after a call changed what is due: with the fast clock unless the calls run
// ahead themselves (it may run ahead again), else only when its next wake comes earlier than planned.
void WakeEngine(VbBoard& board) {
    if (board.scenario.bClockFast) {
        if (VbClock::now() - board.burst.tCallAhead >= kCallAheadQuiet) board.cvEngine.notify_all();
    } else if (NextWake(board) < board.burst.tEngineWake) {
        VbKickEngine(board);
    }
}

// The engine thread of one session. At the real rate it sleeps until its next event is due and makes up
// the transfers due then; calls that need the ring or the FIFO make them up too (CatchUp), so the data,
// events and counters are those of a transfer every millisecond. The fast clock runs transfers back to
// back while the program keeps up.
void EngineMain(uint32_t nSession) {
    VbBoard& board = VbGet();
    VbWakeList wakes;
    VbCollectWakes(&wakes);
    std::unique_lock<std::mutex> lock(board.mtx);
    while (board.nSession == nSession) {
        VbBurstState& burst = board.burst;
        const VbClock::time_point tNow = VbClock::now();
        if (!burst.bEnabled || !board.scenario.bClockFast) {
            if (burst.bEnabled) CatchUp(board, tNow);
            burst.tEngineWake = NextWake(board);
            VbClock::time_point tSleep = burst.tEngineWake;
            if (tSleep != VbClock::time_point::max() && burst.tDriverWake == tSleep) tSleep += kDriverStandby;
            // Asleep without the lock: callers never wait for the engine, and a kick after this look
            // ends the sleep at once.
            const uint32_t nKick = board.engineKick.nValue.load();
            VbUnlockAndWake(lock);
            VbWaitWordSleep(board.engineKick, nKick, tSleep);
            VbLockBoard(lock);
            continue;
        }
        if (!CanRunAhead(board, tNow)) {
            CatchUp(board, tNow);
            burst.tEngineWake = std::min(NextWake(board), tNow + kTransferPeriod);
            VbUnlockAndWake(lock);
            VbLockBoard(lock);
            board.cvEngine.wait_until(lock, burst.tEngineWake);
            continue;
        }
        // The program's sends and reads run ahead themselves: keep off the lock and the CPUs they use
        // (a plain sleep: every call would wake a wait on the condition variable only to find this).
        if (tNow - burst.tCallAhead < kCallAheadQuiet) {
            const VbClock::time_point tQuietEnd = burst.tCallAhead + kCallAheadQuiet;
            burst.tEngineWake = tQuietEnd;
            VbUnlockAndWake(lock);
            std::this_thread::sleep_until(tQuietEnd);
            VbLockBoard(lock);
            continue;
        }
        CatchUp(board, tNow);
        Transfer(board, VbDriverTime(board));
        UpdateFigures(board);
        burst.tNext = tNow + kTransferPeriod;
        // Running ahead: let waiting callers in between two transfers.
        VbUnlockAndWake(lock);
        std::this_thread::yield();
        VbLockBoard(lock);
    }
    VbThreadDone(board);
    VbUnlockAndWake(lock);
    VbCollectWakes(nullptr);
}

// Copies the oldest nFrames frames of the ring, cut at cbOut bytes; bytes beyond them read as idle.
void CopyFrames(const VbBurstState& burst, uint8_t* pBuffer, uint32_t nFrames, uint32_t cbOut) {
    const uint32_t cbCopied = std::min(nFrames * kVbFrameBytes, cbOut);
    // At most two runs: up to the ring's end, then from its start.
    const uint32_t cbFirst = std::min(cbCopied, (kVbRxRingFrames - burst.nRxHead) * kVbFrameBytes);
    std::memcpy(pBuffer, burst.rxRing.data() + static_cast<size_t>(burst.nRxHead) * kVbFrameBytes, cbFirst);
    std::memcpy(pBuffer + cbFirst, burst.rxRing.data(), cbCopied - cbFirst);
    if (cbOut > cbCopied) std::memset(pBuffer + cbCopied, 0xFF, cbOut - cbCopied);
}

// The scenario's change for the n-th read with data, if any: the last matching line wins.
// The scenario's wiring faults and all-ones frames on the whole frames of a read: swaps and rotations
// from their read on, in the order written; all ones for the frames an ones rule has left, from its read on.
void MapFrames(VbBoard& board, uint32_t nRead, uint8_t* pBuffer, uint32_t nFrames) {
    VbBurstState& burst = board.burst;
    const std::vector<VbRxRule>& rules = board.scenario.rx;
    if (burst.onesDone.size() != rules.size()) burst.onesDone.assign(rules.size(), 0);
    uint8_t frame[kVbFrameBytes];
    for (size_t r = 0; r < rules.size(); ++r) {
        const VbRxRule& rule = rules[r];
        if (nRead < rule.nRead) continue;
        for (uint32_t f = 0; f < nFrames; ++f) {
            uint8_t* p = pBuffer + static_cast<size_t>(f) * kVbFrameBytes;
            if (rule.nAction == VbRxAction::Swap) {
                std::swap(p[rule.nValue], p[rule.nMask]);
            } else if (rule.nAction == VbRxAction::Rotate) {
                std::memcpy(frame, p, kVbFrameBytes);
                for (uint32_t i = 0; i < kVbFrameBytes; ++i) p[(i + rule.nValue) % kVbFrameBytes] = frame[i];
            } else if (rule.nAction == VbRxAction::Ones && burst.onesDone[r] < rule.nValue) {
                ++burst.onesDone[r];
                for (uint32_t i = 0; i < kVbFrameBytes; ++i) {
                    if (rule.nMask == kVbAllLis || i % 8 == rule.nMask) p[i] = 0xFF;
                }
            }
        }
    }
}

const VbRxRule* FindRxRule(const VbBoard& board, uint32_t nRead, VbRxAction nAction) {
    const VbRxRule* pFound = nullptr;
    for (const VbRxRule& rule : board.scenario.rx) {
        if (rule.nRead == nRead && rule.nAction == nAction) pFound = &rule;
    }
    return pFound;
}

}  // namespace

void VbBurstReset(VbBoard& board) {
    VbBurstState& burst = board.burst;
    burst.hDevice = 0;
    burst.bEnabled = false;
    burst.bRxEventsOff = false;
    burst.bTxEventsOff = false;
    burst.nTxHead = 0;
    burst.cbTxLevel = 0;
    burst.txPending.clear();
    burst.cbTxSent = 0;
    burst.nRxHead = 0;
    burst.nRxCount = 0;
    burst.nFramesReceived = 0;
    burst.nLastFrameTime = 0;
    burst.nLastReadId = 0;
    burst.nLastReadTime = 0;
    burst.nLoseCarry = 0;
    burst.onesDone.clear();
    burst.tNext = VbClock::now();
    burst.tEngineWake = VbClock::time_point::max();
    burst.tDriverWake = VbClock::time_point::max();
    burst.bWaitingForProgram = false;
    burst.nSinceRx = 0;
    burst.nSinceTx = 0;
    burst.nReadsWithData = 0;
    burst.nSends = 0;
    burst.tLastSend = VbClock::time_point();
    burst.tLastRead = VbClock::time_point();
    burst.tCallAhead = VbClock::time_point();
    burst.bTxAwaitingSend = false;
    burst.worstTxLatency = VbClock::duration::zero();
}

void VbBurstEnable(VbBoard& board, bool bEnable) {
    VbBurstState& burst = board.burst;
    if (bEnable == burst.bEnabled) return;
    if (!bEnable) CatchUp(board, VbClock::now());
    burst.bEnabled = bEnable;
    burst.bWaitingForProgram = false;
    if (bEnable) {
        const VbClock::time_point tNow = VbClock::now();
        burst.bRxEventsOff = VbBurstCounter(board, kRxEventsOffAttribute) != 0;
        burst.bTxEventsOff = VbBurstCounter(board, kTxEventsOffAttribute) != 0;
        burst.tNext = tNow + kTransferPeriod;
        // The fast clock runs ahead for a program that sends before its receive thread has read once
        // (a loaded machine is slow to wake it): counted as reading from the start, so the ring holds the
        // engine back instead of overrunning while the first receive events wait to be read.
        if (board.scenario.bClockFast) burst.tLastRead = tNow;
        burst.nSinceTx = NotifyValue(board);
        MaybePostTx(board);
        UpdateFigures(board);
        if (!board.bEngineStarted) {
            board.bEngineStarted = true;
            VbStartThread(board, EngineMain, board.nSession);
        }
    }
    board.cvEngine.notify_all();
    VbKickEngine(board);
}

VbClock::time_point VbBurstDriverWake(VbBoard& board, ZEM_HANDLE hEvent) {
    VbBurstState& burst = board.burst;
    constexpr VbClock::time_point kNever = VbClock::time_point::max();
    if (!burst.bEnabled || board.scenario.bClockFast || burst.tDriverWake != kNever) return kNever;
    const VbObject* pDevice = VbFindObject(board, burst.hDevice, VbKind::Device);
    const VbObject* pQueue = pDevice != nullptr ? VbFindObject(board, pDevice->hQueue, VbKind::Queue) : nullptr;
    if (pQueue == nullptr || !pQueue->bEnabled || pQueue->hEvent != hEvent) return kNever;
    burst.tEngineWake = NextWake(board);
    burst.tDriverWake = burst.tEngineWake;
    return burst.tDriverWake;
}

void VbBurstDriverWoke(VbBoard& board, VbClock::time_point tDrive) {
    VbBurstState& burst = board.burst;
    if (tDrive == VbClock::time_point::max() || burst.tDriverWake != tDrive) return;
    burst.tDriverWake = VbClock::time_point::max();
    const VbClock::time_point tNow = VbClock::now();
    if (!burst.bEnabled || board.scenario.bClockFast || tNow < burst.tEngineWake) return;
    CatchUp(board, tNow);
    burst.tEngineWake = NextWake(board);
}

void VbKickEngine(VbBoard& board) {
    board.engineKick.nValue.fetch_add(1);
    VbWaitWordWake(board.engineKick);
}

void VbBurstCatchUp(VbBoard& board) { CatchUp(board, VbClock::now()); }

void VbBurstReport(VbBoard& board) {
    const char* pszReport = std::getenv("ZEMSIM_REPORT");
    if (pszReport == nullptr || pszReport[0] == '\0' || std::strcmp(pszReport, "0") == 0) return;
    const double dWorstMs = std::chrono::duration<double, std::milli>(board.burst.worstTxLatency).count();
    std::fprintf(stderr, "vboard: worst transmit event to send latency %.3f ms over %u sends\n", dWorstMs,
                 board.burst.nSends);
}

extern "C" {

ZEM_RESULT ZemBurstSendData(ZEM_HANDLE hBurst, uint32_t nHighway, const uint8_t* pBuffer, uint32_t* pcbLength) {
    VbBoard& board = VbGet();
    std::unique_lock<std::mutex> lock(board.mtx, std::defer_lock);
    VbLockBoard(lock);
    const VbCall call = VbCallBegin(board, VbApi::ZemBurstSendData);
    if (call.bFail) return call.nCode;
    if (!VbConnected(board)) return kVbNotConnected;
    VbBurstState& burst = board.burst;
    if (hBurst != burst.hDevice || VbFindObject(board, hBurst, VbKind::Device) == nullptr) return kVbInvalidHandle;
    if (pcbLength == nullptr || nHighway != 0 || (*pcbLength > 0 && pBuffer == nullptr)) return kVbInvalidParameter;
    uint32_t cbOffered = *pcbLength;
    ++burst.nSends;
    burst.tLastSend = VbClock::now();
    CatchUp(board, burst.tLastSend);
    if (burst.bTxAwaitingSend) {
        burst.bTxAwaitingSend = false;
        burst.worstTxLatency = std::max(burst.worstTxLatency, burst.tLastSend - burst.tTxEventPosted);
    }
    for (const VbTxRule& rule : board.scenario.tx) {
        if (rule.nSend == burst.nSends) cbOffered = std::min(*pcbLength, rule.cbAccept);
    }
    const uint32_t cbTaken = std::min(cbOffered, kVbTxFifoBytes - burst.cbTxLevel);
    FifoPut(burst, pBuffer, cbTaken);
    Add(board, kTxSends, 1);
    Add(board, kTxRefused, *pcbLength - cbTaken);
    // A send answers the newest event; events nobody answered (a sender not yet running) age out.
    if (!burst.txPending.empty()) burst.txPending.pop_back();
    if (burst.bWaitingForProgram) CatchUp(board, burst.tLastSend);
    RunAheadInCall(board, burst.tLastSend);
    UpdateFigures(board);
    WakeEngine(board);
    *pcbLength = cbTaken;
    return VbCallEnd(call, kVbSuccess);
}

ZEM_RESULT ZemBurstReadDataEx(ZEM_HANDLE hBurst, int32_t nSourceId, uint8_t* pBuffer, uint32_t* pcbLength,
                              uint64_t* pnFrameRefId, uint64_t* pnTime) {
    VbBoard& board = VbGet();
    std::unique_lock<std::mutex> lock(board.mtx, std::defer_lock);
    VbLockBoard(lock);
    const VbCall call = VbCallBegin(board, VbApi::ZemBurstReadDataEx);
    if (call.bFail) return call.nCode;
    if (!VbConnected(board)) return kVbNotConnected;
    VbBurstState& burst = board.burst;
    if (hBurst != burst.hDevice || VbFindObject(board, hBurst, VbKind::Device) == nullptr) return kVbInvalidHandle;
    if (pcbLength == nullptr || nSourceId < 0 || nSourceId > 1 || (*pcbLength > 0 && pBuffer == nullptr)) {
        return kVbInvalidParameter;
    }
    const uint32_t cbAsked = *pcbLength;
    const VbClock::time_point tNow = VbClock::now();
    if (nSourceId == 0) burst.tLastRead = tNow;
    CatchUp(board, tNow);
    if (nSourceId == 0) RunAheadInCall(board, tNow);
    // Highway 1 carries nothing on this board; highway 0 is the looped one.
    if (nSourceId != 0 || burst.nRxCount == 0 || cbAsked < kVbFrameBytes) {
        Add(board, kRxEmptyReads, 1);
        *pcbLength = 0;
        if (pnFrameRefId != nullptr) *pnFrameRefId = burst.nLastReadId;
        if (pnTime != nullptr) *pnTime = burst.nLastReadTime;
        return VbCallEnd(call, kVbSuccess);
    }
    const uint32_t nRead = ++burst.nReadsWithData;
    const VbRxRule* pLose = FindRxRule(board, nRead, VbRxAction::Lose);
    if (pLose != nullptr) {
        const uint32_t nDropped = static_cast<uint32_t>(std::min<uint64_t>(pLose->nValue, burst.nRxCount));
        RingPop(burst, nDropped);
        Add(board, kRxLostFrames, nDropped);
        burst.nLoseCarry += pLose->nValue - nDropped;
    }
    const VbRxRule* pLength = FindRxRule(board, nRead, VbRxAction::Length);
    uint32_t nFrames = std::min(burst.nRxCount, cbAsked / kVbFrameBytes);
    uint32_t cbOut = nFrames * kVbFrameBytes;
    if (pLength != nullptr) {
        cbOut = static_cast<uint32_t>(std::min<uint64_t>(pLength->nValue, cbAsked));
        nFrames = std::min(burst.nRxCount, (cbOut + kVbFrameBytes - 1) / kVbFrameBytes);
    }
    CopyFrames(burst, pBuffer, nFrames, cbOut);
    if (nFrames > 0) {
        const uint32_t nLast = (burst.nRxHead + nFrames - 1) % kVbRxRingFrames;
        burst.nLastReadId = burst.rxId[nLast];
        burst.nLastReadTime = burst.rxTime[nLast];
        RingPop(burst, nFrames);
    }
    const VbRxRule* pFrameRef = FindRxRule(board, nRead, VbRxAction::FrameRef);
    MapFrames(board, nRead, pBuffer, cbOut / kVbFrameBytes);
    for (const VbRxRule& rule : board.scenario.rx) {
        if (rule.nRead == nRead && rule.nAction == VbRxAction::Flip && rule.nValue < cbOut) {
            pBuffer[rule.nValue] = static_cast<uint8_t>(pBuffer[rule.nValue] ^ rule.nMask);
        }
        if (rule.nRead == nRead && rule.nAction == VbRxAction::Count) Add(board, rule.nMask, rule.nValue);
    }
    Add(board, kRxReads, 1);
    if (cbOut < cbAsked) Add(board, kRxBase + kPartial, 1);
    if (burst.bWaitingForProgram) CatchUp(board, tNow);
    UpdateFigures(board);
    WakeEngine(board);
    *pcbLength = cbOut;
    if (pnFrameRefId != nullptr) *pnFrameRefId = pFrameRef != nullptr ? pFrameRef->nValue : burst.nLastReadId;
    if (pnTime != nullptr) *pnTime = burst.nLastReadTime;
    return VbCallEnd(call, kVbSuccess);
}

}  // extern "C"

// Virtual board internals: the one board record, its objects and the helpers the API files share.
// Every field of the board record is guarded by VbBoard::mtx unless its comment says otherwise.
// SPDX-License-Identifier: MIT
#pragma once
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>
#include "platform/zem_drv.h"
#include "vboard.h"
#include "wait_word.h"

using VbClock = std::chrono::steady_clock;

// Result codes. Failures are negative; the texts are in results.cpp.
constexpr ZEM_RESULT VbCode(uint32_t nCode) { return static_cast<ZEM_RESULT>(nCode); }
constexpr ZEM_RESULT kVbSuccess = 0;
constexpr ZEM_RESULT kVbCannotConnect = 11;
constexpr ZEM_RESULT kVbRevisionMismatch = 17;
constexpr ZEM_RESULT kVbQueueEmpty = 0x1F;
constexpr ZEM_RESULT kVbInvalidHandle = VbCode(0x80000001u);
constexpr ZEM_RESULT kVbInvalidParameter = VbCode(0x80000002u);
constexpr ZEM_RESULT kVbNotSupported = VbCode(0x80000003u);
constexpr ZEM_RESULT kVbWrongState = VbCode(0x80000004u);
constexpr ZEM_RESULT kVbQueueFull = VbCode(0x80000005u);
constexpr ZEM_RESULT kVbNoSignalEvent = VbCode(0x80000006u);
constexpr ZEM_RESULT kVbTimeout = VbCode(0x80000007u);
constexpr ZEM_RESULT kVbNotConnected = VbCode(0x80000008u);
constexpr ZEM_RESULT kVbBufferTooSmall = VbCode(0x80000009u);
constexpr ZEM_RESULT kVbNoSuchDevice = VbCode(0x8000000Au);
constexpr ZEM_RESULT kVbScenarioRejected = VbCode(0x8000000Bu);

// Every API call, in declaration order; the names are what scenarios and the call counts use.
#define VB_API_LIST(X)                                                                                    \
    X(ZemDrvConnectLib) X(ZemDrvReleaseLib) X(ZemDrvGetAttributeValueSz) X(ZemDrvGetAttributeValueBool)   \
    X(ZemDrvGetAttributeValueUint32) X(ZemDrvGetAttributeValue) X(ZemDrvGetAttributeType)                 \
    X(ZemDrvSetAttributeValueBool) X(ZemDrvSetAttributeValueUint32) X(ZemDrvCreateEvent)                  \
    X(ZemDrvCreateEventQueue) X(ZemDrvWaitForSingleEvent) X(ZemDrvGetEventData) X(ZemDrvSetEventDataEx)   \
    X(ZemDrvOpenPhysicalDevice) X(ZemDrvEnable) X(ZemDrvDisable) X(ZemDrvReset) X(ZemT1E1ForceResynch)    \
    X(ZemDrvCreatePipe) X(ZemDrvConnectPipe) X(ZemDrvReadReg8) X(ZemDrvReadReg16) X(ZemDrvReadReg32)      \
    X(ZemDrvWriteReg8) X(ZemDrvWriteReg16) X(ZemDrvWriteReg32) X(ZemDrvDbgDump) X(ZemDrvGetCurrentTime)   \
    X(ZemDrvResultCode2String) X(ZemDrvEventCode2String) X(ZemBrdSetClocks) X(ZemBrdTssConstByte)         \
    X(ZemE1SetConfiguration) X(ZemT1SetConfiguration) X(ZemT1E1SetLiMode) X(ZemT1E1SetLineTermination)    \
    X(ZemT1E1SetMonitorMode) X(ZemT1E1SetLineLoop) X(ZemT1E1XmitPinControl) X(ZemT1E1GetLayer1Status)     \
    X(ZemBurstSendData) X(ZemBurstReadDataEx)

#define VB_API_ENUM(name) name,
enum class VbApi : int { VB_API_LIST(VB_API_ENUM) Count };
#undef VB_API_ENUM
constexpr int kVbApiCount = static_cast<int>(VbApi::Count);

// Name of an API call, and the call of a name (-1 when unknown).
const char* VbApiName(VbApi nApi);
int VbApiFind(const std::string& szName);

// Board geometry.
constexpr uint32_t kVbBoard8M = 89;        // controller, quad, eight Li, Burst
constexpr uint32_t kVbBoard8 = 90;         // controller and Burst
constexpr int kVbLiCount = 8;
constexpr uint32_t kVbFrameBytes = 256;
constexpr uint32_t kVbTransferFrames = 8;  // one DMA transfer per millisecond
constexpr uint32_t kVbTransferBytes = kVbFrameBytes * kVbTransferFrames;   // 2048
constexpr uint32_t kVbBufferBytes = 32768;                                 // one program buffer
constexpr uint32_t kVbTxFifoBytes = 4 * kVbBufferBytes;
constexpr uint32_t kVbRxRingFrames = 4 * kVbBufferBytes / kVbFrameBytes;   // 512
constexpr uint32_t kVbAttrSlots = 72;      // attribute numbers 0-71

// Devices and attribute owners. Li n is kVbTargetLi0 + n.
enum VbTarget : int {
    kVbTargetLibrary,
    kVbTargetController,
    kVbTargetQuad,
    kVbTargetLi0,
    kVbTargetBurst = kVbTargetLi0 + kVbLiCount,
    kVbTargetCount
};

enum class VbKind { Event, Queue, Pipe, Device };

// One object behind a handle. Objects are never freed: a thread may still wait on an event after the
// library was released, and a handle of an earlier session must stay a harmless invalid handle.
struct VbObject {
    VbKind nKind = VbKind::Event;
    ZEM_HANDLE hSelf = 0;
    uint32_t nSession = 0;     // the session that made it; any other session sees an invalid handle
    // Event
    VbWaitWord signal;         // nValue 1 while signalled; auto-reset: a successful wait takes it
    // Queue
    uint32_t nCapacity = 0;
    ZEM_HANDLE hEvent = 0;     // 0: a queue without a signalling event
    VbClock::time_point tEnabled;
    std::deque<EventData> entries;
    // Queue and device
    bool bEnabled = false;
    // Pipe
    uint32_t cbPipe = 0;
    bool bPipeConnected = false;
    // Device
    int nTarget = 0;
    ZEM_HANDLE hQueue = 0;     // queue the device posts its events on; 0: none
};

// Attribute values of one device; texts for the few text attributes.
struct VbAttrStore {
    uint32_t anValue[kVbAttrSlots];
    std::string aszText[kVbAttrSlots];
};

struct VbLiState {
    ZEM_HANDLE hDevice;        // 0 while not opened
    bool bConfigured;          // an E1 or T1 record was taken
    uint32_t nStandard;        // 1 T1, 2 E1: the last record taken
    E1Config e1;
    T1Config t1;
    int32_t nLiMode;
    int32_t nTermination;
    int32_t bMonitor;
    int32_t nLoopMode;
    int32_t nXmitPins;
    uint8_t anReg[256];
};

struct VbBurstState {
    ZEM_HANDLE hDevice;
    bool bEnabled;
    bool bRxEventsOff;         // latched from attributes 66 / 67 at enable
    bool bTxEventsOff;
    // Transmit FIFO: a byte ring of kVbTxFifoBytes.
    std::vector<uint8_t> txFifo;
    uint32_t nTxHead;
    uint32_t cbTxLevel;
    std::deque<VbClock::time_point> txPending;  // transmit events posted and not yet answered by a send
    uint64_t cbTxSent;         // data bytes that left the FIFO since connect
    // Receive ring: whole frames with their reference ids and times.
    std::vector<uint8_t> rxRing;
    std::vector<uint64_t> rxId;
    std::vector<uint64_t> rxTime;
    uint32_t nRxHead;
    uint32_t nRxCount;
    uint64_t nFramesReceived;  // frame counter: the id of the newest frame
    uint64_t nLastFrameTime;
    uint64_t nLastReadId;      // id and time of the last frame returned to the program
    uint64_t nLastReadTime;
    uint64_t nLoseCarry;       // frames still to be lost on arrival (scenario)
    std::vector<uint64_t> onesDone;   // per scenario rx rule: the frames an ones rule made all ones so far
    // Engine
    VbClock::time_point tNext;        // when the next transfer is due
    VbClock::time_point tEngineWake;  // when the engine's work is next due (its thread or a driving waiter)
    VbClock::time_point tDriverWake;  // a waiter on the device's event sleeps until then to do it (max: none)
    bool bWaitingForProgram;          // the transfer at tNext waits for a late program
    uint32_t nSinceRx;         // transfers since the last receive / transmit notification
    uint32_t nSinceTx;
    uint32_t nReadsWithData;   // counted for the scenario's rx directives
    uint32_t nSends;           // counted for the scenario's tx directives
    VbClock::time_point tLastSend;  // the program serves a side that it used lately (fast clock)
    VbClock::time_point tLastRead;
    VbClock::time_point tCallAhead;  // a send or read last ran transfers ahead itself (fast clock)
    // Transmit event to send latency, reported at release when ZEMSIM_REPORT is set: the oldest event
    // not yet followed by a send, and the worst wait seen.
    bool bTxAwaitingSend;
    VbClock::time_point tTxEventPosted;
    VbClock::duration worstTxLatency;
};

// Scenario records.
struct VbResultRule {
    VbApi nApi;
    ZEM_RESULT nCode;
    uint32_t nFirst;   // 0: every call
    uint32_t nLast;
};
struct VbAttrRule {
    int nTarget;
    uint32_t nAttribute;
    uint64_t nValue;
    bool bText;
    std::string szText;
};
struct VbEventRule {
    uint32_t nMs;
    EventData event;   // timeStamp filled when posted
    uint32_t nCount;
};
enum class VbRxAction { Length, FrameRef, Flip, Lose, Count, Swap, Rotate, Ones };
constexpr uint32_t kVbAllLis = 0xFFFFFFFFu;   // ones: every Li
struct VbRxRule {
    uint32_t nRead;    // the n-th read that returns data, from 1 (swap, rotate: from it on)
    VbRxAction nAction;
    uint64_t nValue;   // bytes, id, offset, frames, the count added; swap: A; rotate: K; ones: frames
    uint32_t nMask;    // flip: the mask; count: the Burst counter's attribute; swap: B; ones: the Li or kVbAllLis
};
struct VbTxRule {
    uint32_t nSend;
    uint32_t cbAccept;
};
struct VbScenario {
    std::vector<VbResultRule> results;
    std::vector<VbAttrRule> attrs;
    std::vector<VbEventRule> events;
    std::vector<VbRxRule> rx;
    std::vector<VbTxRule> tx;
    bool abLayer1Set[kVbLiCount] = {};
    int32_t anLayer1[kVbLiCount] = {};
    bool bLoopOff = false;
    bool bClockFast = false;
    bool bClockStrict = false;  // real rate, and the engine never waits for a late program
    bool bTimeSet = false;
    bool bTimeFrozen = false;
    uint64_t nTimeStart = 0;
};

enum class VbState { Fresh, Connected, Released };

// The board. Allocated once and never destroyed, so calls made while the process exits still find
// it whole.
struct VbBoard {
    std::mutex mtxLifecycle;   // serialises connect, release and test resets; no board thread takes it
    std::mutex mtx;
    std::condition_variable cvRoom;    // an entry was taken from a queue
    std::condition_variable cvEngine;  // burst engine, fast clock: enabled, disabled, data served, session ended
    VbWaitWord engineKick;             // burst engine asleep (real rate, or disabled): its next wake came
                                       // earlier, enabled, disabled, session ended
    std::condition_variable cvTimer;   // scenario event thread: main queue known, session ended

    VbState nState = VbState::Fresh;
    bool bSessionStarted = false;      // scenario read and calls counted since then
    uint32_t nSession = 1;             // changes at every connect and release
    bool bAtExitRegistered = false;
    bool bTestScenario = false;        // test hook: use szTestScenario instead of ZEMSIM_SCENARIO
    std::string szTestScenario;

    VbScenario scenario;
    std::string szScenarioError;       // the line connect prints when the scenario was refused
    uint32_t anCalls[kVbApiCount] = {};
    VbClock::time_point tSessionStart;

    std::vector<VbObject*> objects;    // handle h is objects[h - 1]
    VbAttrStore attrs[kVbTargetCount];
    uint32_t nBoardType = 0;
    ZEM_HANDLE hController = 0;
    ZEM_HANDLE hQuad = 0;
    int32_t nClockSource = 0;
    std::vector<uint16_t> anReg16;
    std::vector<uint32_t> anReg32;
    uint8_t anQuadReg[256] = {};
    VbLiState li[kVbLiCount] = {};
    VbBurstState burst = {};

    ZEM_HANDLE hMainQueue = 0;         // the queue the controller was opened on
    bool bTimerStarted = false;        // scenario event thread of this session
    bool bEngineStarted = false;       // burst DMA engine of this session, started at its first enable
    // Board threads are detached, so one still running when the process ends is no fault; a release
    // waits until nThreads is back to 0.
    uint32_t nThreads = 0;
    std::condition_variable cvThreads;
};

VbBoard& VbGet(void);

// A board thread calls VbThreadDone, under the lock, as the last thing it does with the board.
// The board's own threads stand for hardware, which no host thread delays: where the system permits,
// they run at a real-time priority above the program's board threads, else as they are.
void VbHardwarePriority(void);
template <typename Fn, typename... Args>
void VbStartThread(VbBoard& board, Fn fn, Args... args) {
    ++board.nThreads;
    std::thread([fn, args...] {
        VbHardwarePriority();
        fn(args...);
    }).detach();
}
void VbThreadDone(VbBoard& board);

// Call gate. Each API call takes the board lock, then VbCallBegin: it counts the call and finds the
// scenario's result for it. When bFail is set the call returns nCode at once and writes nothing.
struct VbCall {
    bool bFail;
    bool bOverride;    // a non-negative scenario code replaces the call's own success code
    ZEM_RESULT nCode;
};
VbCall VbCallBegin(VbBoard& board, VbApi nApi);
ZEM_RESULT VbCallEnd(const VbCall& call, ZEM_RESULT nResult);

bool VbConnected(const VbBoard& board);

// The gate every API entry goes through, so that an entry holds only its own work. work takes
// (VbBoard&) or, when it must wait or drop the lock, (VbBoard&, std::unique_lock<std::mutex>&), and
// returns the entry's own result.
template <typename Work>
ZEM_RESULT VbRunWork(Work& work, VbBoard& board, std::unique_lock<std::mutex>& lock) {
    if constexpr (std::is_invocable_v<Work&, VbBoard&, std::unique_lock<std::mutex>&>) {
        return work(board, lock);
    } else {
        return work(board);
    }
}

// With the board lock held by lock: counts the call, returns the scenario's failure without running
// work, else runs work and lets the scenario replace a success.
template <typename Work>
ZEM_RESULT VbEntryLocked(VbBoard& board, std::unique_lock<std::mutex>& lock, VbApi nApi, Work work) {
    const VbCall call = VbCallBegin(board, nApi);
    if (call.bFail) return call.nCode;
    return VbCallEnd(call, VbRunWork(work, board, lock));
}

// Events signalled by a thread that holds the board lock wake their waiters once it lets the lock go,
// so that a woken thread finds the lock free instead of going to sleep on it at once. A thread collects
// its wakes while a VbWakeList is set for it; VbUnlockAndWake lets the lock go (if held) and wakes
// them. A thread with no list wakes at once.
struct VbWakeList {
    static constexpr uint32_t kMaxWords = 8;   // more: the rest wake at once
    VbWaitWord* apWords[kMaxWords];
    uint32_t nCount = 0;
};
void VbCollectWakes(VbWakeList* pList);   // nullptr: wake at once again
void VbUnlockAndWake(std::unique_lock<std::mutex>& lock);
void VbWakeSignalled(VbWaitWord& word);   // after word.nValue was set: now, or when the lock goes
// Takes the board lock. Every holder keeps it for microseconds, so a caller that finds it taken tries
// again for a moment before it goes to sleep on it: sleeping costs a wake-up for both sides.
void VbLockBoard(std::unique_lock<std::mutex>& lock);

// The gate with the board lock taken here.
template <typename Work>
ZEM_RESULT VbEntry(VbApi nApi, Work work) {
    VbBoard& board = VbGet();
    VbWakeList wakes;
    VbCollectWakes(&wakes);
    std::unique_lock<std::mutex> lock(board.mtx, std::defer_lock);
    VbLockBoard(lock);
    const ZEM_RESULT nResult = VbEntryLocked(board, lock, nApi, work);
    VbUnlockAndWake(lock);
    VbCollectWakes(nullptr);
    return nResult;
}

// The gate of a call that needs a connected library: not connected fails before work runs.
template <typename Work>
ZEM_RESULT VbConnectedEntry(VbApi nApi, Work work) {
    return VbEntry(nApi, [&work](VbBoard& board, std::unique_lock<std::mutex>& lock) -> ZEM_RESULT {
        if (!VbConnected(board)) return kVbNotConnected;
        return VbRunWork(work, board, lock);
    });
}

// Sessions (library.cpp).
void VbStartSession(VbBoard& board);
uint64_t VbDriverTime(const VbBoard& board);
void VbWriteCallCounts(const VbBoard& board);

// Scenario (scenario.cpp). Reads the scenario named by ZEMSIM_SCENARIO (or the test text) into
// *pScenario; on failure *pError holds the one line to print.
bool VbLoadScenario(const VbBoard& board, VbScenario* pScenario, std::string* pError);

// Objects (events.cpp).
// A new object of the session; its handle is hSelf.
VbObject& VbNewObject(VbBoard& board, VbKind nKind);
VbObject* VbFindObject(VbBoard& board, ZEM_HANDLE h, VbKind nKind);
// Posts on a queue and signals its event; false when the queue is gone or full.
bool VbPostEvent(VbBoard& board, ZEM_HANDLE hQueue, const EventData& event);
// True when the queue takes nEntries more (also when there is no such queue: nothing to wait for).
bool VbQueueHasRoom(VbBoard& board, ZEM_HANDLE hQueue, uint32_t nEntries);
void VbEnableQueue(VbBoard& board, VbObject* pQueue, bool bEnable);
// Starts the scenario's timed events once the main queue is known and enabled.
void VbStartTimerIfReady(VbBoard& board);

// Devices (devices.cpp, attributes.cpp).
// The device target behind a handle, or -1. The library pseudo handle gives kVbTargetLibrary.
int VbTargetOf(VbBoard& board, ZEM_HANDLE h);
void VbResetAttributes(VbBoard& board, bool bLibrary);
void VbApplyAttrRules(VbBoard& board, bool bLibrary);
// Checks a scenario attribute line; the reason is set when it is refused.
bool VbCheckAttrRule(const VbAttrRule& rule, std::string* pReason);
uint32_t& VbBurstCounter(VbBoard& board, uint32_t nAttribute);

// Burst engine (burst.cpp).
void VbBurstReset(VbBoard& board);
void VbBurstEnable(VbBoard& board, bool bEnable);
void VbBurstReport(VbBoard& board);
// Makes up the Burst transfers due by now, so that what a call reads of the device is up to date.
void VbBurstCatchUp(VbBoard& board);
// Ends the engine thread's sleep: it looks at what is due again.
void VbKickEngine(VbBoard& board);
// A thread about to sleep on hEvent: when the event is the one the Burst device's queue signals, and no
// other waiter does so already, the thread wakes when the engine's next work is due and does it itself
// (VbBurstDriverWoke), so that the engine thread need not wake as well. Returns when to wake for that,
// time_point::max() when not.
VbClock::time_point VbBurstDriverWake(VbBoard& board, ZEM_HANDLE hEvent);
// The waiter woke (tDrive: what VbBurstDriverWake returned): makes up what is due.
void VbBurstDriverWoke(VbBoard& board, VbClock::time_point tDrive);

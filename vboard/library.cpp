// Library connection and release, sessions, the driver clock and the test reset.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "vb_internal.h"

namespace {

// 100 ns intervals from 1601-01-01 to 1970-01-01.
constexpr uint64_t kUnixEpochIn1601 = 116444736000000000ull;
using Ticks = std::chrono::duration<int64_t, std::ratio<1, 10000000>>;

VbBoard* NewBoard(void) {
    VbBoard* pBoard = new VbBoard;
    pBoard->anReg16.assign(0x10000, 0);
    pBoard->anReg32.assign(0x10000, 0);
    pBoard->burst.txFifo.assign(kVbTxFifoBytes, 0);
    pBoard->burst.rxRing.assign(static_cast<size_t>(kVbRxRingFrames) * kVbFrameBytes, 0);
    pBoard->burst.rxId.assign(kVbRxRingFrames, 0);
    pBoard->burst.rxTime.assign(kVbRxRingFrames, 0);
    return pBoard;
}

// Writes the call counts of a session that was never released (the program may end without it).
void AtExit(void) {
    VbBoard& b = VbGet();
    std::lock_guard<std::mutex> lock(b.mtx);
    if (b.bSessionStarted) VbWriteCallCounts(b);
}

// Fresh device state for a new connection; the scenario's starting values are applied last.
void ConnectBoard(VbBoard& b) {
    ++b.nSession;
    b.nState = VbState::Connected;
    b.nBoardType = 0;
    b.hController = 0;
    b.hQuad = 0;
    b.nClockSource = 0;
    b.hMainQueue = 0;
    b.bTimerStarted = false;
    b.bEngineStarted = false;
    std::fill(b.anReg16.begin(), b.anReg16.end(), uint16_t{0});
    std::fill(b.anReg32.begin(), b.anReg32.end(), 0u);
    std::memset(b.anQuadReg, 0, sizeof(b.anQuadReg));
    for (VbLiState& li : b.li) li = VbLiState{};
    VbBurstReset(b);
    VbResetAttributes(b, false);
    VbApplyAttrRules(b, false);
}

// Stops the board's threads and makes every object of the session invalid. Threads blocked in a
// wait on one of its events stay blocked: nothing signals them any more.
void EndSession(VbBoard& b, std::unique_lock<std::mutex>& lock) {
    b.nState = VbState::Released;
    ++b.nSession;
    b.burst.bEnabled = false;
    b.cvEngine.notify_all();
    b.cvTimer.notify_all();
    b.cvRoom.notify_all();
    b.cvThreads.wait(lock, [&b] { return b.nThreads == 0; });
}

}  // namespace

VbBoard& VbGet(void) {
    static VbBoard* const pBoard = NewBoard();
    return *pBoard;
}

void VbStartSession(VbBoard& b) {
    b.bSessionStarted = true;
    if (b.nState == VbState::Released) b.nState = VbState::Fresh;
    std::memset(b.anCalls, 0, sizeof(b.anCalls));
    b.tSessionStart = VbClock::now();
    b.scenario = VbScenario{};
    b.szScenarioError.clear();
    VbScenario scenario;
    std::string szError;
    if (VbLoadScenario(b, &scenario, &szError)) {
        b.scenario = std::move(scenario);
    } else {
        b.szScenarioError = szError;
    }
    VbResetAttributes(b, true);
    VbApplyAttrRules(b, true);
    if (!b.bAtExitRegistered) {
        b.bAtExitRegistered = true;
        std::atexit(AtExit);
    }
}

void VbThreadDone(VbBoard& b) {
    --b.nThreads;
    b.cvThreads.notify_all();
}

bool VbConnected(const VbBoard& b) { return b.nState == VbState::Connected; }

uint64_t VbDriverTime(const VbBoard& b) {
    if (b.scenario.bTimeSet) {
        if (b.scenario.bTimeFrozen) return b.scenario.nTimeStart;
        const auto elapsed = std::chrono::duration_cast<Ticks>(VbClock::now() - b.tSessionStart);
        return b.scenario.nTimeStart + static_cast<uint64_t>(elapsed.count());
    }
    const auto now = std::chrono::duration_cast<Ticks>(std::chrono::system_clock::now().time_since_epoch());
    return kUnixEpochIn1601 + static_cast<uint64_t>(now.count());
}

void VbTestReset(const char* pszScenarioText) {
    VbBoard& b = VbGet();
    std::lock_guard<std::mutex> life(b.mtxLifecycle);
    std::unique_lock<std::mutex> lock(b.mtx);
    if (b.nState == VbState::Connected) EndSession(b, lock);
    b.nState = VbState::Fresh;
    b.bSessionStarted = false;
    b.bTestScenario = pszScenarioText != nullptr;
    b.szTestScenario = pszScenarioText != nullptr ? pszScenarioText : "";
    std::memset(b.anCalls, 0, sizeof(b.anCalls));
}

extern "C" {

ZEM_RESULT ZemDrvConnectLib(void) {
    VbBoard& b = VbGet();
    std::lock_guard<std::mutex> life(b.mtxLifecycle);
    std::unique_lock<std::mutex> lock(b.mtx);
    if (b.nState == VbState::Released) VbStartSession(b);
    const VbCall call = VbCallBegin(b, VbApi::ZemDrvConnectLib);
    if (call.bFail) return call.nCode;
    if (b.nState == VbState::Connected) return VbCallEnd(call, kVbSuccess);
    if (!b.szScenarioError.empty()) {
        std::fprintf(stderr, "%s\n", b.szScenarioError.c_str());
        std::fflush(stderr);
        return kVbScenarioRejected;
    }
    ConnectBoard(b);
    return VbCallEnd(call, kVbSuccess);
}

ZEM_RESULT ZemDrvReleaseLib(void) {
    VbBoard& b = VbGet();
    std::lock_guard<std::mutex> life(b.mtxLifecycle);
    std::unique_lock<std::mutex> lock(b.mtx);
    const VbCall call = VbCallBegin(b, VbApi::ZemDrvReleaseLib);
    if (call.bFail) return call.nCode;
    if (!VbConnected(b)) return kVbNotConnected;
    EndSession(b, lock);
    VbWriteCallCounts(b);
    b.bSessionStarted = false;
    return VbCallEnd(call, kVbSuccess);
}

ZEM_RESULT ZemDrvGetCurrentTime(uint64_t* pnTime) {
    VbBoard& b = VbGet();
    std::lock_guard<std::mutex> lock(b.mtx);
    const VbCall call = VbCallBegin(b, VbApi::ZemDrvGetCurrentTime);
    if (call.bFail) return call.nCode;
    if (pnTime == nullptr) return kVbInvalidParameter;
    *pnTime = VbDriverTime(b);
    return VbCallEnd(call, kVbSuccess);
}

}  // extern "C"

// Library connection and release, sessions, the driver clock and the test reset.
// SPDX-License-Identifier: MIT
#ifndef _WIN32
#include <pthread.h>
#include <sched.h>
#endif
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
    VbBoard& board = VbGet();
    std::lock_guard<std::mutex> lock(board.mtx);
    if (board.bSessionStarted) VbWriteCallCounts(board);
}

// Fresh device state for a new connection; the scenario's starting values are applied last.
void ConnectBoard(VbBoard& board) {
    ++board.nSession;
    board.nState = VbState::Connected;
    board.nBoardType = 0;
    board.hController = 0;
    board.hQuad = 0;
    board.nClockSource = 0;
    board.hMainQueue = 0;
    board.bTimerStarted = false;
    board.bEngineStarted = false;
    std::fill(board.anReg16.begin(), board.anReg16.end(), uint16_t{0});
    std::fill(board.anReg32.begin(), board.anReg32.end(), 0u);
    std::memset(board.anQuadReg, 0, sizeof(board.anQuadReg));
    for (VbLiState& li : board.li) li = VbLiState{};
    VbBurstReset(board);
    VbResetAttributes(board, false);
    VbApplyAttrRules(board, false);
}

// Stops the board's threads and makes every object of the session invalid. Threads blocked in a
// wait on one of its events stay blocked: nothing signals them any more.
void EndSession(VbBoard& board, std::unique_lock<std::mutex>& lock) {
    board.nState = VbState::Released;
    ++board.nSession;
    board.burst.bEnabled = false;
    board.cvEngine.notify_all();
    VbKickEngine(board);
    board.cvTimer.notify_all();
    board.cvRoom.notify_all();
    board.cvThreads.wait(lock, [&board] { return board.nThreads == 0; });
}

}  // namespace

VbBoard& VbGet(void) {
    static VbBoard* const pBoard = NewBoard();
    return *pBoard;
}

void VbStartSession(VbBoard& board) {
    board.bSessionStarted = true;
    if (board.nState == VbState::Released) board.nState = VbState::Fresh;
    std::memset(board.anCalls, 0, sizeof(board.anCalls));
    board.tSessionStart = VbClock::now();
    board.scenario = VbScenario{};
    board.szScenarioError.clear();
    VbScenario scenario;
    std::string szError;
    if (VbLoadScenario(board, &scenario, &szError)) {
        board.scenario = std::move(scenario);
    } else {
        board.szScenarioError = szError;
    }
    VbResetAttributes(board, true);
    VbApplyAttrRules(board, true);
    if (!board.bAtExitRegistered) {
        board.bAtExitRegistered = true;
        std::atexit(AtExit);
    }
}

void VbHardwarePriority(void) {
#ifndef _WIN32
    sched_param param{};
    param.sched_priority = 20;   // above the program's board threads (10)
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
#endif
}

void VbThreadDone(VbBoard& board) {
    --board.nThreads;
    board.cvThreads.notify_all();
}

bool VbConnected(const VbBoard& board) { return board.nState == VbState::Connected; }

uint64_t VbDriverTime(const VbBoard& board) {
    if (board.scenario.bTimeSet) {
        if (board.scenario.bTimeFrozen) return board.scenario.nTimeStart;
        const auto elapsed = std::chrono::duration_cast<Ticks>(VbClock::now() - board.tSessionStart);
        return board.scenario.nTimeStart + static_cast<uint64_t>(elapsed.count());
    }
    const auto now = std::chrono::duration_cast<Ticks>(std::chrono::system_clock::now().time_since_epoch());
    return kUnixEpochIn1601 + static_cast<uint64_t>(now.count());
}

void VbTestReset(const char* pszScenarioText) {
    VbBoard& board = VbGet();
    std::lock_guard<std::mutex> life(board.mtxLifecycle);
    std::unique_lock<std::mutex> lock(board.mtx);
    if (board.nState == VbState::Connected) EndSession(board, lock);
    board.nState = VbState::Fresh;
    board.bSessionStarted = false;
    board.bTestScenario = pszScenarioText != nullptr;
    board.szTestScenario = pszScenarioText != nullptr ? pszScenarioText : "";
    std::memset(board.anCalls, 0, sizeof(board.anCalls));
}

extern "C" {

ZEM_RESULT ZemDrvConnectLib(void) {
    VbBoard& board = VbGet();
    std::lock_guard<std::mutex> life(board.mtxLifecycle);
    std::unique_lock<std::mutex> lock(board.mtx);
    if (board.nState == VbState::Released) VbStartSession(board);
    return VbEntryLocked(board, lock, VbApi::ZemDrvConnectLib, [](VbBoard& b) -> ZEM_RESULT {
        if (b.nState == VbState::Connected) return kVbSuccess;
        if (!b.szScenarioError.empty()) {
            std::fprintf(stderr, "%s\n", b.szScenarioError.c_str());
            std::fflush(stderr);
            return kVbScenarioRejected;
        }
        ConnectBoard(b);
        return kVbSuccess;
    });
}

ZEM_RESULT ZemDrvReleaseLib(void) {
    VbBoard& board = VbGet();
    std::lock_guard<std::mutex> life(board.mtxLifecycle);
    std::unique_lock<std::mutex> lock(board.mtx);
    return VbEntryLocked(board, lock, VbApi::ZemDrvReleaseLib,
                         [](VbBoard& b, std::unique_lock<std::mutex>& held) -> ZEM_RESULT {
                             if (!VbConnected(b)) return kVbNotConnected;
                             EndSession(b, held);
                             VbBurstReport(b);
                             VbWriteCallCounts(b);
                             b.bSessionStarted = false;
                             return kVbSuccess;
                         });
}

ZEM_RESULT ZemDrvGetCurrentTime(uint64_t* pnTime) {
    return VbEntry(VbApi::ZemDrvGetCurrentTime, [pnTime](VbBoard& board) -> ZEM_RESULT {
        if (pnTime == nullptr) return kVbInvalidParameter;
        *pnTime = VbDriverTime(board);
        return kVbSuccess;
    });
}

}  // extern "C"

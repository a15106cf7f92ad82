// Result codes and event codes with their texts, the per-call counting and the scenario's results.
// SPDX-License-Identifier: MIT
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "vb_internal.h"

namespace {

#define VB_API_NAME(name) #name,
// Built from the list that also makes the VbApi enum, so a call's enum value is its index here and
// in anCalls.
const char* const kApiNames[] = {VB_API_LIST(VB_API_NAME)};
#undef VB_API_NAME
static_assert(sizeof(kApiNames) / sizeof(kApiNames[0]) == kVbApiCount, "one name per call");

struct CodeText {
    ZEM_RESULT nCode;
    const char* pszText;
};

// The sign, not the text, tells a failure: kVbCannotConnect is 11 and kVbQueueEmpty 0x1F, so a
// scenario rule with either code is an override and the call's work still runs.
const CodeText kResultTexts[] = {
    {kVbSuccess, "Success"},
    {kVbCannotConnect, "Cannot connect to the driver"},
    {kVbRevisionMismatch, "Driver and library revisions do not match"},
    {kVbQueueEmpty, "Event queue is empty"},
    {kVbInvalidHandle, "Invalid handle"},
    {kVbInvalidParameter, "Invalid parameter"},
    {kVbNotSupported, "Not supported by this object"},
    {kVbWrongState, "Object is in the wrong state"},
    {kVbQueueFull, "Event queue is full"},
    {kVbNoSignalEvent, "No signalling event: poll the queue"},
    {kVbTimeout, "Timeout"},
    {kVbNotConnected, "Library not connected"},
    {kVbBufferTooSmall, "Buffer too small"},
    {kVbNoSuchDevice, "No such device"},
    {kVbScenarioRejected, "Virtual board scenario rejected"},
};

const CodeText kEventTexts[] = {
    {kVbEventLossOfSignal, "Loss of signal"},
    {kVbEventSignalRegained, "Signal regained"},
    {kVbEventLossOfFrame, "Loss of frame alignment"},
    {kVbEventFrameRegained, "Frame alignment regained"},
    {kVbEventAis, "Alarm indication signal"},
    {kVbEventAisCleared, "Alarm indication signal cleared"},
    {kVbEventRai, "Remote alarm indication"},
    {kVbEventRaiCleared, "Remote alarm indication cleared"},
    {kVbEventLossOfMultiframe, "Loss of multiframe alignment"},
    {kVbEventMultiframeRegained, "Multiframe alignment regained"},
    {kVbEventBurstRx, "Burst receive data ready"},
    {kVbEventBurstTx, "Burst transmit data needed"},
    {kVbEventBurstRxOverrun, "Burst receive overrun"},
    {kVbEventBurstTxUnderrun, "Burst transmit underrun"},
};

const char* FindText(const CodeText* pTable, size_t nRows, ZEM_RESULT nCode) {
    for (size_t i = 0; i < nRows; ++i) {
        if (pTable[i].nCode == nCode) return pTable[i].pszText;
    }
    return nullptr;
}

// Copies a text with its terminator; nothing is written when it does not fit.
ZEM_RESULT CopyText(const char* pszText, uint32_t cbCapacity, char* pszOut) {
    if (pszOut == nullptr) return kVbInvalidParameter;
    const size_t cb = std::strlen(pszText) + 1;
    // The terminator counts: "Success" needs 8 bytes, so a capacity of 7 is refused.
    if (cb > cbCapacity) return kVbBufferTooSmall;
    std::memcpy(pszOut, pszText, cb);
    return kVbSuccess;
}

// The text of a code from one of the tables; an unknown code is an invalid parameter.
template <size_t nRows>
ZEM_RESULT CopyCodeText(const CodeText (&table)[nRows], ZEM_RESULT nCode, uint32_t cbCapacity, char* pszOut) {
    const char* pszText = FindText(table, nRows, nCode);
    if (pszText == nullptr) return kVbInvalidParameter;
    return CopyText(pszText, cbCapacity, pszOut);
}

}  // namespace

const char* VbApiName(VbApi nApi) { return kApiNames[static_cast<int>(nApi)]; }

int VbApiFind(const std::string& szName) {
    for (int i = 0; i < kVbApiCount; ++i) {
        if (szName == kApiNames[i]) return i;
    }
    return -1;
}

VbCall VbCallBegin(VbBoard& board, VbApi nApi) {
    VbCall call = {false, false, kVbSuccess};
    // After a release nothing is counted until the next connect starts a session.
    if (board.nState == VbState::Released) return call;
    if (!board.bSessionStarted) VbStartSession(board);
    // Raised before the search, so the first call is number 1, as in the N-M ranges of the
    // scenario.
    const uint32_t nCount = ++board.anCalls[static_cast<int>(nApi)];
    // The last matching line wins, so a later line can refine an earlier one.
    for (const VbResultRule& rule : board.scenario.results) {
        if (rule.nApi != nApi) continue;
        if (rule.nFirst != 0 && (nCount < rule.nFirst || nCount > rule.nLast)) continue;
        call.nCode = rule.nCode;
        // Both flags are set anew by a matching rule, so nothing of an earlier match survives:
        // with code -5 for every call and a later line giving code 0 for call 2, call 2 runs its
        // work.
        call.bFail = rule.nCode < 0;
        call.bOverride = rule.nCode >= 0;
    }
    return call;
}

// A failure of the work itself stands; only a success is replaced. With an override of 0x1F, a
// work result of 0 becomes 0x1F, while kVbTimeout is returned unchanged.
ZEM_RESULT VbCallEnd(const VbCall& call, ZEM_RESULT nResult) {
    if (nResult < 0 || !call.bOverride) return nResult;
    return call.nCode;
}

void VbWriteCallCounts(const VbBoard& board) {
    const char* pszPath = std::getenv("ZEMSIM_CALLS");
    if (pszPath == nullptr || pszPath[0] == '\0') return;
    // Binary: the same LF-ended lines on every platform, for the tests that read them.
    FILE* pFile = std::fopen(pszPath, "wb");
    if (pFile == nullptr) {
        std::fprintf(stderr, "vboard: cannot write call counts to %s\n", pszPath);
        return;
    }
    for (int i = 0; i < kVbApiCount; ++i) {
        if (board.anCalls[i] != 0) std::fprintf(pFile, "%s %u\n", kApiNames[i], board.anCalls[i]);
    }
    std::fclose(pFile);
}

// Takes board.mtx itself, so the caller must not hold it. It bypasses VbEntry, so asking changes
// no count; a null or unknown name gives 0, just like a call that was not made.
uint32_t VbTestCallCount(const char* pszApiName) {
    const int nApi = pszApiName == nullptr ? -1 : VbApiFind(pszApiName);
    if (nApi < 0) return 0;
    VbBoard& board = VbGet();
    std::lock_guard<std::mutex> lock(board.mtx);
    return board.anCalls[nApi];
}

extern "C" {

ZEM_RESULT ZemDrvResultCode2String(uint32_t, ZEM_RESULT nCode, uint32_t cbCapacity, char* pszOut) {
    // Goes through VbEntry and not VbConnectedEntry, so codes can be turned into text without a
    // connected library. The call is still counted, and a scenario rule may fail it, which leaves
    // pszOut untouched.
    return VbEntry(VbApi::ZemDrvResultCode2String, [&](VbBoard&) {
        return CopyCodeText(kResultTexts, nCode, cbCapacity, pszOut);
    });
}

ZEM_RESULT ZemDrvEventCode2String(uint32_t, int32_t nEventCode, uint32_t cbCapacity, char* pszOut) {
    return VbEntry(VbApi::ZemDrvEventCode2String, [&](VbBoard&) {
        return CopyCodeText(kEventTexts, nEventCode, cbCapacity, pszOut);
    });
}

}  // extern "C"

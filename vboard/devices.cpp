// Physical devices: opening, enabling, line-interface control, clocks, pipes and diagnostics.
// SPDX-License-Identifier: MIT
#include "vb_internal.h"

namespace {

// The T1 and E1 values serve twice: they are the two modes ZemT1E1SetLiMode accepts, and the
// configuration calls store them in nStandard.
constexpr int32_t kLiModeT1 = 1;
constexpr int32_t kLiModeE1 = 2;
constexpr int32_t kMaxLoopMode = 4;
constexpr uint32_t kMaxClockId = 3;
constexpr uint32_t kMaxPipeBytes = 65536;
constexpr uint32_t kPipeMapBytes = 32;
// Channels run from 0 to 31; ZemDrvConnectPipe also takes -1, so its full range is -1 to 31.
constexpr int32_t kLastChannel = 31;

// Tries one kind after another, since a lookup names a single kind. Callers use it to tell a
// handle of the wrong kind from one that names nothing.
VbObject* FindAny(VbBoard& board, ZEM_HANDLE h) {
    for (VbKind nKind : {VbKind::Event, VbKind::Queue, VbKind::Pipe, VbKind::Device}) {
        VbObject* pObject = VbFindObject(board, h, nKind);
        if (pObject != nullptr) return pObject;
    }
    return nullptr;
}

// The target must match as well as the kind, so a line-interface handle passed where the
// controller is wanted gives null.
VbObject* FindDevice(VbBoard& board, ZEM_HANDLE h, int nTarget) {
    VbObject* pDevice = VbFindObject(board, h, VbKind::Device);
    return pDevice != nullptr && pDevice->nTarget == nTarget ? pDevice : nullptr;
}

// The line interface behind a handle, or null.
VbObject* FindLi(VbBoard& board, ZEM_HANDLE h, VbLiState** ppLi) {
    VbObject* pDevice = VbFindObject(board, h, VbKind::Device);
    // This range check guards the array index below. On failure *ppLi is left untouched, so
    // callers must test the returned pointer before using it.
    if (pDevice == nullptr || pDevice->nTarget < kVbTargetLi0 || pDevice->nTarget >= kVbTargetLi0 + kVbLiCount) {
        return nullptr;
    }
    *ppLi = &board.li[pDevice->nTarget - kVbTargetLi0];
    return pDevice;
}

// Creates the object only. The caller must store the returned handle in the matching board slot,
// because CheckOpen reads those slots to refuse a second open.
ZEM_HANDLE OpenDevice(VbBoard& board, int nTarget, ZEM_HANDLE hQueue) {
    VbObject& device = VbNewObject(board, VbKind::Device);
    device.nTarget = nTarget;
    device.hQueue = hQueue;
    return device.hSelf;
}

// Checks parent, type and index of an open request against the board; the target on success.
ZEM_RESULT CheckOpen(VbBoard& board, ZEM_HANDLE hParent, uint32_t nType, uint32_t nIndex, int* pnTarget) {
    if (nType == kVbBoard8M || nType == kVbBoard8) {
        // The controller is the root of the device tree, so it takes no parent and only index 0.
        if (hParent != 0 || nIndex != 0) return kVbNoSuchDevice;
        if (board.hController != 0) return kVbWrongState;
        *pnTarget = kVbTargetController;
        return kVbSuccess;
    }
    // False for a zero or unknown parent too, so it can be computed before the parent handle is
    // checked.
    const bool bUnderController = FindDevice(board, hParent, kVbTargetController) != nullptr;
    // Only a non-zero parent that names no object is an invalid handle. A zero parent, or a live
    // object of the wrong sort, falls through to the type checks and gives kVbNoSuchDevice.
    if (hParent != 0 && FindAny(board, hParent) == nullptr) return kVbInvalidHandle;
    if (nType == ZEM_DEVTYPE_QUAD_LI) {
        // nBoardType was stored when the controller was opened; a kVbBoard8 controller therefore
        // has no quad, and with no quad no line interface can be opened either.
        if (!bUnderController || board.nBoardType != kVbBoard8M || nIndex != 0) return kVbNoSuchDevice;
        if (board.hQuad != 0) return kVbWrongState;
        *pnTarget = kVbTargetQuad;
        return kVbSuccess;
    }
    if (nType == ZEM_DEVTYPE_LI) {
        // The index is unsigned, so an upper bound is enough, and it must hold before board.li is
        // read below. Index 0 maps to kVbTargetLi0 itself, index 1 to the target after it.
        if (FindDevice(board, hParent, kVbTargetQuad) == nullptr || nIndex >= static_cast<uint32_t>(kVbLiCount)) {
            return kVbNoSuchDevice;
        }
        if (board.li[nIndex].hDevice != 0) return kVbWrongState;
        *pnTarget = kVbTargetLi0 + static_cast<int>(nIndex);
        return kVbSuccess;
    }
    if (nType == ZEM_DEVTYPE_BURST) {
        // Unlike the quad, the burst device sits directly under the controller of either board
        // type.
        if (!bUnderController || nIndex != 0) return kVbNoSuchDevice;
        if (board.burst.hDevice != 0) return kVbWrongState;
        *pnTarget = kVbTargetBurst;
        return kVbSuccess;
    }
    return kVbNoSuchDevice;
}

// Enable or disable any object that has such a state.
ZEM_RESULT SetEnabled(VbBoard& board, ZEM_HANDLE h, bool bEnable) {
    // Queues come first because they are switched through VbEnableQueue, while devices carry their
    // own flag.
    VbObject* pQueue = VbFindObject(board, h, VbKind::Queue);
    if (pQueue != nullptr) {
        VbEnableQueue(board, pQueue, bEnable);
        return kVbSuccess;
    }
    VbObject* pDevice = VbFindObject(board, h, VbKind::Device);
    // An event or pipe handle is known but has no such state, hence kVbNotSupported; a handle that
    // names nothing gives kVbInvalidHandle.
    if (pDevice == nullptr) return FindAny(board, h) != nullptr ? kVbNotSupported : kVbInvalidHandle;
    pDevice->bEnabled = bEnable;
    // The burst device needs this call besides the flag. It is made on every request, including
    // one that repeats the current state.
    if (pDevice->nTarget == kVbTargetBurst) VbBurstEnable(board, bEnable);
    return kVbSuccess;
}

// A line resynchronises: loss of frame alignment, then alignment regained, on the Li's queue.
void PostResynch(VbBoard& board, const VbObject* pLi) {
    EventData event = {};
    event.deviceType = ZEM_DEVTYPE_LI;
    // Zero-based line number: the first interface, with target kVbTargetLi0, reports 0.
    event.deviceIndex = pLi->nTarget - kVbTargetLi0;
    event.objectId = static_cast<uint32_t>(pLi->hSelf);
    // The order matters: a listener must see alignment lost before it is regained. Both posts
    // share one event structure, and only the code and time stamp change between them.
    for (int32_t nCode : {kVbEventLossOfFrame, kVbEventFrameRegained}) {
        event.eventCode = nCode;
        event.timeStamp = VbDriverTime(board);
        VbPostEvent(board, pLi->hQueue, event);
    }
}

bool IsLineCode(uint32_t n) { return n <= 1; }
bool IsE1Frame(uint32_t n) { return n <= 3; }
// T1 accepts 0 to 3 and 8; 4 to 7 are refused.
bool IsT1Frame(uint32_t n) { return n <= 3 || n == 8; }

// The gate of the line-interface calls: connection, handle, value check, then store(board, device, li).
template <typename Store>
ZEM_RESULT LiCall(VbApi nApi, ZEM_HANDLE hLi, bool bValid, Store store) {
    return VbConnectedEntry(nApi, [&](VbBoard& board) -> ZEM_RESULT {
        VbLiState* pLi = nullptr;
        VbObject* pDevice = FindLi(board, hLi, &pLi);
        // The handle is judged before the value, so a call with both wrong reports
        // kVbInvalidHandle.
        if (pDevice == nullptr) return kVbInvalidHandle;
        // Store runs only past this point, which is why the callers' lambdas can dereference their
        // pointers without testing them again.
        if (!bValid) return kVbInvalidParameter;
        store(board, pDevice, pLi);
        return kVbSuccess;
    });
}

}  // namespace

// Gives -1 when the handle is neither the library handle nor a device, so callers can tell "no
// target" from a real one.
int VbTargetOf(VbBoard& board, ZEM_HANDLE h) {
    if (h == ZEM_LIBRARY_HANDLE) return kVbTargetLibrary;
    VbObject* pDevice = VbFindObject(board, h, VbKind::Device);
    return pDevice != nullptr ? pDevice->nTarget : -1;
}

extern "C" {

ZEM_RESULT ZemDrvOpenPhysicalDevice(ZEM_HANDLE hParent, uint32_t nDeviceType, uint32_t nIndex, uint32_t,
                                    ZEM_HANDLE hQueue, ZEM_HANDLE* phDevice) {
    return VbConnectedEntry(VbApi::ZemDrvOpenPhysicalDevice, [&](VbBoard& board) -> ZEM_RESULT {
        if (phDevice == nullptr) return kVbInvalidParameter;
        // A device may be opened without a queue by passing 0; any other value must name an
        // existing queue.
        if (hQueue != 0 && VbFindObject(board, hQueue, VbKind::Queue) == nullptr) return kVbInvalidHandle;
        int nTarget = 0;
        // All checks come before OpenDevice, so a refused open leaves no object behind and
        // *phDevice unwritten.
        const ZEM_RESULT nCheck = CheckOpen(board, hParent, nDeviceType, nIndex, &nTarget);
        if (nCheck < 0) return nCheck;
        const ZEM_HANDLE hDevice = OpenDevice(board, nTarget, hQueue);
        if (nTarget == kVbTargetController) {
            board.hController = hDevice;
            board.nBoardType = nDeviceType;
            board.hMainQueue = hQueue;
            // Called after the controller handle, board type and main queue are stored, so the
            // timer code finds them in place.
            VbStartTimerIfReady(board);
        } else if (nTarget == kVbTargetQuad) {
            board.hQuad = hDevice;
        } else if (nTarget == kVbTargetBurst) {
            board.burst.hDevice = hDevice;
        } else {
            // CheckOpen yields only controller, quad, burst or line targets, so what remains here
            // is a line and the subtraction gives a valid index.
            board.li[nTarget - kVbTargetLi0].hDevice = hDevice;
        }
        *phDevice = hDevice;
        return kVbSuccess;
    });
}

ZEM_RESULT ZemDrvEnable(ZEM_HANDLE hObject, uint32_t, int32_t) {
    return VbConnectedEntry(VbApi::ZemDrvEnable, [&](VbBoard& board) { return SetEnabled(board, hObject, true); });
}

ZEM_RESULT ZemDrvDisable(ZEM_HANDLE hObject, uint32_t, int32_t) {
    return VbConnectedEntry(VbApi::ZemDrvDisable, [&](VbBoard& board) { return SetEnabled(board, hObject, false); });
}

ZEM_RESULT ZemDrvReset(ZEM_HANDLE hLi) {
    // Has the same effect as ZemT1E1ForceResynch: two events are posted and the stored line
    // settings stay as they were.
    return LiCall(VbApi::ZemDrvReset, hLi, true, [](VbBoard& board, VbObject* pDevice, VbLiState*) {
        PostResynch(board, pDevice);
    });
}

ZEM_RESULT ZemT1E1ForceResynch(ZEM_HANDLE hLi) {
    return LiCall(VbApi::ZemT1E1ForceResynch, hLi, true, [](VbBoard& board, VbObject* pDevice, VbLiState*) {
        PostResynch(board, pDevice);
    });
}

ZEM_RESULT ZemE1SetConfiguration(ZEM_HANDLE hLi, const E1Config* pConfig) {
    // The null test must stay first, since the field reads after it rely on short-circuit
    // evaluation. This runs before the handle lookup, but LiCall reports the outcome only once the
    // handle is accepted.
    const bool bValid = pConfig != nullptr && IsLineCode(pConfig->nLineCodeRx) && IsLineCode(pConfig->nLineCodeTx) &&
                        IsE1Frame(pConfig->nFrameFormatRx) && IsE1Frame(pConfig->nFrameFormatTx);
    return LiCall(VbApi::ZemE1SetConfiguration, hLi, bValid, [pConfig](VbBoard&, VbObject*, VbLiState* pLi) {
        // The structure is copied, so the caller's need not outlive the call. T1 settings live in
        // their own member and survive this; nStandard tells which standard was configured last.
        pLi->e1 = *pConfig;
        pLi->nStandard = static_cast<uint32_t>(kLiModeE1);
        pLi->bConfigured = true;
    });
}

ZEM_RESULT ZemT1SetConfiguration(ZEM_HANDLE hLi, const T1Config* pConfig) {
    const bool bValid = pConfig != nullptr && IsLineCode(pConfig->nLineCodeRx) && IsLineCode(pConfig->nLineCodeTx) &&
                        IsT1Frame(pConfig->nFrameFormat);
    return LiCall(VbApi::ZemT1SetConfiguration, hLi, bValid, [pConfig](VbBoard&, VbObject*, VbLiState* pLi) {
        pLi->t1 = *pConfig;
        pLi->nStandard = static_cast<uint32_t>(kLiModeT1);
        pLi->bConfigured = true;
    });
}

ZEM_RESULT ZemT1E1SetLiMode(ZEM_HANDLE hLi, int32_t nMode) {
    const bool bValid = nMode == kLiModeT1 || nMode == kLiModeE1;
    // Changes nLiMode alone; nStandard and bConfigured are set by the configuration calls.
    return LiCall(VbApi::ZemT1E1SetLiMode, hLi, bValid,
                  [nMode](VbBoard&, VbObject*, VbLiState* pLi) { pLi->nLiMode = nMode; });
}

ZEM_RESULT ZemT1E1SetLineTermination(ZEM_HANDLE hLi, int32_t nTermination) {
    const bool bValid = nTermination >= 0 && nTermination <= ZEM_T1E1_TERM_HIGHZ;
    return LiCall(VbApi::ZemT1E1SetLineTermination, hLi, bValid,
                  [nTermination](VbBoard&, VbObject*, VbLiState* pLi) { pLi->nTermination = nTermination; });
}

ZEM_RESULT ZemT1E1SetMonitorMode(ZEM_HANDLE hLi, int32_t bMonitor) {
    const bool bValid = bMonitor == 0 || bMonitor == 1;
    return LiCall(VbApi::ZemT1E1SetMonitorMode, hLi, bValid,
                  [bMonitor](VbBoard&, VbObject*, VbLiState* pLi) { pLi->bMonitor = bMonitor; });
}

ZEM_RESULT ZemT1E1SetLineLoop(ZEM_HANDLE hLi, int32_t nLoopMode) {
    const bool bValid = nLoopMode >= 0 && nLoopMode <= kMaxLoopMode;
    return LiCall(VbApi::ZemT1E1SetLineLoop, hLi, bValid,
                  [nLoopMode](VbBoard&, VbObject*, VbLiState* pLi) { pLi->nLoopMode = nLoopMode; });
}

ZEM_RESULT ZemT1E1XmitPinControl(ZEM_HANDLE hLi, int32_t nControl) {
    const bool bValid = nControl == 0 || nControl == 1;
    return LiCall(VbApi::ZemT1E1XmitPinControl, hLi, bValid,
                  [nControl](VbBoard&, VbObject*, VbLiState* pLi) { pLi->nXmitPins = nControl; });
}

ZEM_RESULT ZemT1E1GetLayer1Status(ZEM_HANDLE hLi, int32_t* pnStatus) {
    return LiCall(VbApi::ZemT1E1GetLayer1Status, hLi, pnStatus != nullptr,
                  [pnStatus](VbBoard& board, VbObject* pDevice, VbLiState* pLi) {
                      const int nLi = pDevice->nTarget - kVbTargetLi0;
                      // A status set by the scenario wins over the computed one, whatever the
                      // state of the line. Otherwise the line reads 1 only when it is both enabled
                      // and configured: configured but disabled gives 0.
                      if (board.scenario.abLayer1Set[nLi]) {
                          *pnStatus = board.scenario.anLayer1[nLi];
                      } else {
                          *pnStatus = pDevice->bEnabled && pLi->bConfigured ? 1 : 0;
                      }
                  });
}

ZEM_RESULT ZemDrvCreatePipe(uint32_t cbSize, ZEM_HANDLE* phPipe) {
    return VbConnectedEntry(VbApi::ZemDrvCreatePipe, [&](VbBoard& board) -> ZEM_RESULT {
        // Sizes from 1 to 65536 bytes inclusive pass. The output pointer is tested here, before
        // the pipe exists, so no pipe is created whose handle cannot be returned.
        if (phPipe == nullptr || cbSize == 0 || cbSize > kMaxPipeBytes) return kVbInvalidParameter;
        VbObject& pipe = VbNewObject(board, VbKind::Pipe);
        pipe.cbPipe = cbSize;
        *phPipe = pipe.hSelf;
        return kVbSuccess;
    });
}

ZEM_RESULT ZemDrvConnectPipe(ZEM_HANDLE hPipe, uint32_t nDirection, ZEM_HANDLE hLi, int32_t nChannel,
                             const uint8_t* pMap, uint32_t cbMap) {
    return VbConnectedEntry(VbApi::ZemDrvConnectPipe, [&](VbBoard& board) -> ZEM_RESULT {
        VbObject* pPipe = VbFindObject(board, hPipe, VbKind::Pipe);
        VbLiState* pLi = nullptr;
        if (pPipe == nullptr || FindLi(board, hLi, &pLi) == nullptr) return kVbInvalidHandle;
        // A null map is fine only with length 0. For example, 32 bytes with a pointer pass, 33
        // bytes fail, and 16 bytes with a null pointer fail.
        const bool bMapOk = cbMap <= kPipeMapBytes && (cbMap == 0 || pMap != nullptr);
        if (nDirection > 1 || nChannel < -1 || nChannel > kLastChannel || !bMapOk) return kVbInvalidParameter;
        // A pipe connects once. Arguments are checked first, so a bad channel on a connected pipe
        // reports kVbInvalidParameter, not kVbWrongState.
        if (pPipe->bPipeConnected) return kVbWrongState;
        pPipe->bPipeConnected = true;
        return kVbSuccess;
    });
}

ZEM_RESULT ZemBrdSetClocks(ZEM_HANDLE hController, uint32_t nClockId, int32_t nSource) {
    return VbConnectedEntry(VbApi::ZemBrdSetClocks, [&](VbBoard& board) -> ZEM_RESULT {
        if (FindDevice(board, hController, kVbTargetController) == nullptr) return kVbInvalidHandle;
        // Accepts 0, 3 and 10 to 17; a source such as 4 or 18 is refused.
        const bool bSource = nSource == 0 || nSource == 3 || (nSource >= 10 && nSource <= 17);
        if (nClockId > kMaxClockId || !bSource) return kVbInvalidParameter;
        // The board keeps one source whichever clock id was given, so the latest call decides.
        board.nClockSource = nSource;
        return kVbSuccess;
    });
}

ZEM_RESULT ZemBrdTssConstByte(ZEM_HANDLE, uint8_t, uint8_t, uint8_t) {
    // The board has no time-slot switch, so no handle names one.
    return VbConnectedEntry(VbApi::ZemBrdTssConstByte, [](VbBoard&) { return kVbInvalidHandle; });
}

ZEM_RESULT ZemDrvDbgDump(ZEM_HANDLE hObject, uint32_t) {
    // Entered through VbEntry because the library handle is accepted without a connection; for
    // other handles the connection is tested by hand below, before the lookup.
    return VbEntry(VbApi::ZemDrvDbgDump, [&](VbBoard& board) -> ZEM_RESULT {
        if (hObject != ZEM_LIBRARY_HANDLE) {
            if (!VbConnected(board)) return kVbNotConnected;
            if (FindAny(board, hObject) == nullptr) return kVbInvalidHandle;
        }
        return kVbSuccess;
    });
}

}  // extern "C"

// Device registers: 8-bit files of the quad device and each line interface, 16- and 32-bit registers of
// the board controller. A write keeps the low bits that fit the register.
#include "vb_internal.h"

namespace {

constexpr uint32_t kReg8Count = 256;
constexpr uint32_t kControllerRegCount = 0x10000;

// The 8-bit register file of a quad or line-interface handle, or null.
uint8_t* Reg8File(VbBoard& board, ZEM_HANDLE h) {
    const int nTarget = h == ZEM_LIBRARY_HANDLE ? -1 : VbTargetOf(board, h);
    if (nTarget == kVbTargetQuad) return board.anQuadReg;
    if (nTarget >= kVbTargetLi0 && nTarget < kVbTargetLi0 + kVbLiCount) return board.li[nTarget - kVbTargetLi0].anReg;
    return nullptr;
}

bool IsController(VbBoard& board, ZEM_HANDLE h) {
    return h != ZEM_LIBRARY_HANDLE && VbTargetOf(board, h) == kVbTargetController;
}

// Handle errors first (an unknown handle, or a device without registers of this width), then the address.
ZEM_RESULT CheckAccess(VbBoard& board, ZEM_HANDLE h, bool bHasWidth, uint32_t nAddress, uint32_t nCount) {
    if (!VbConnected(board)) return kVbNotConnected;
    if (h == ZEM_LIBRARY_HANDLE || VbTargetOf(board, h) < 0) return kVbInvalidHandle;
    if (!bHasWidth) return kVbNotSupported;
    if (nAddress >= nCount) return kVbInvalidParameter;
    return kVbSuccess;
}

}  // namespace

extern "C" {

ZEM_RESULT ZemDrvReadReg8(ZEM_HANDLE hObject, uint32_t nAddress, uint8_t* pnValue) {
    VbBoard& board = VbGet();
    std::lock_guard<std::mutex> lock(board.mtx);
    const VbCall call = VbCallBegin(board, VbApi::ZemDrvReadReg8);
    if (call.bFail) return call.nCode;
    uint8_t* pFile = VbConnected(board) ? Reg8File(board, hObject) : nullptr;
    const ZEM_RESULT nCheck = CheckAccess(board, hObject, pFile != nullptr, nAddress, kReg8Count);
    if (nCheck < 0) return nCheck;
    if (pnValue == nullptr) return kVbInvalidParameter;
    *pnValue = pFile[nAddress];
    return VbCallEnd(call, kVbSuccess);
}

ZEM_RESULT ZemDrvWriteReg8(ZEM_HANDLE hObject, uint32_t nAddress, uint32_t nValue) {
    VbBoard& board = VbGet();
    std::lock_guard<std::mutex> lock(board.mtx);
    const VbCall call = VbCallBegin(board, VbApi::ZemDrvWriteReg8);
    if (call.bFail) return call.nCode;
    uint8_t* pFile = VbConnected(board) ? Reg8File(board, hObject) : nullptr;
    const ZEM_RESULT nCheck = CheckAccess(board, hObject, pFile != nullptr, nAddress, kReg8Count);
    if (nCheck < 0) return nCheck;
    pFile[nAddress] = static_cast<uint8_t>(nValue);
    return VbCallEnd(call, kVbSuccess);
}

ZEM_RESULT ZemDrvReadReg16(ZEM_HANDLE hObject, uint32_t nAddress, uint16_t* pnValue) {
    VbBoard& board = VbGet();
    std::lock_guard<std::mutex> lock(board.mtx);
    const VbCall call = VbCallBegin(board, VbApi::ZemDrvReadReg16);
    if (call.bFail) return call.nCode;
    const bool bController = VbConnected(board) && IsController(board, hObject);
    const ZEM_RESULT nCheck = CheckAccess(board, hObject, bController, nAddress, kControllerRegCount);
    if (nCheck < 0) return nCheck;
    if (pnValue == nullptr) return kVbInvalidParameter;
    *pnValue = board.anReg16[nAddress];
    return VbCallEnd(call, kVbSuccess);
}

ZEM_RESULT ZemDrvWriteReg16(ZEM_HANDLE hObject, uint32_t nAddress, uint32_t nValue) {
    VbBoard& board = VbGet();
    std::lock_guard<std::mutex> lock(board.mtx);
    const VbCall call = VbCallBegin(board, VbApi::ZemDrvWriteReg16);
    if (call.bFail) return call.nCode;
    const bool bController = VbConnected(board) && IsController(board, hObject);
    const ZEM_RESULT nCheck = CheckAccess(board, hObject, bController, nAddress, kControllerRegCount);
    if (nCheck < 0) return nCheck;
    board.anReg16[nAddress] = static_cast<uint16_t>(nValue);
    return VbCallEnd(call, kVbSuccess);
}

ZEM_RESULT ZemDrvReadReg32(ZEM_HANDLE hObject, uint32_t nAddress, uint32_t* pnValue) {
    VbBoard& board = VbGet();
    std::lock_guard<std::mutex> lock(board.mtx);
    const VbCall call = VbCallBegin(board, VbApi::ZemDrvReadReg32);
    if (call.bFail) return call.nCode;
    const bool bController = VbConnected(board) && IsController(board, hObject);
    const ZEM_RESULT nCheck = CheckAccess(board, hObject, bController, nAddress, kControllerRegCount);
    if (nCheck < 0) return nCheck;
    if (pnValue == nullptr) return kVbInvalidParameter;
    *pnValue = board.anReg32[nAddress];
    return VbCallEnd(call, kVbSuccess);
}

ZEM_RESULT ZemDrvWriteReg32(ZEM_HANDLE hObject, uint32_t nAddress, uint32_t nValue) {
    VbBoard& board = VbGet();
    std::lock_guard<std::mutex> lock(board.mtx);
    const VbCall call = VbCallBegin(board, VbApi::ZemDrvWriteReg32);
    if (call.bFail) return call.nCode;
    const bool bController = VbConnected(board) && IsController(board, hObject);
    const ZEM_RESULT nCheck = CheckAccess(board, hObject, bController, nAddress, kControllerRegCount);
    if (nCheck < 0) return nCheck;
    board.anReg32[nAddress] = nValue;
    return VbCallEnd(call, kVbSuccess);
}

}  // extern "C"

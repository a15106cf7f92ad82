// Device registers: 8-bit files of the quad device and each line interface, 16- and 32-bit registers of
// the board controller. A write keeps the low bits that fit the register.
// SPDX-License-Identifier: MIT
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

// The gate of an 8-bit register call: work(nRegister) runs on the addressed register of a quad or Li.
template <typename Work>
ZEM_RESULT Reg8Entry(VbApi nApi, ZEM_HANDLE h, uint32_t nAddress, Work work) {
    return VbEntry(nApi, [&](VbBoard& board) -> ZEM_RESULT {
        uint8_t* pFile = VbConnected(board) ? Reg8File(board, h) : nullptr;
        const ZEM_RESULT nCheck = CheckAccess(board, h, pFile != nullptr, nAddress, kReg8Count);
        if (nCheck < 0) return nCheck;
        return work(pFile[nAddress]);
    });
}

// The gate of a controller register call on the 16- or 32-bit file: work(nRegister) runs once the
// handle and address are checked.
template <typename Register, typename Work>
ZEM_RESULT ControllerRegEntry(VbApi nApi, ZEM_HANDLE h, uint32_t nAddress, std::vector<Register> VbBoard::*pFile,
                              Work work) {
    return VbEntry(nApi, [&](VbBoard& board) -> ZEM_RESULT {
        const bool bController = VbConnected(board) && IsController(board, h);
        const ZEM_RESULT nCheck = CheckAccess(board, h, bController, nAddress, kControllerRegCount);
        if (nCheck < 0) return nCheck;
        return work((board.*pFile)[nAddress]);
    });
}

// A read stores the register in *pnValue; a null pointer is refused after the address check.
template <typename Register>
ZEM_RESULT ReadInto(Register* pnValue, Register nRegister) {
    if (pnValue == nullptr) return kVbInvalidParameter;
    *pnValue = nRegister;
    return kVbSuccess;
}

// A write keeps the low bits that fit.
template <typename Register>
ZEM_RESULT WriteFrom(uint32_t nValue, Register* pnRegister) {
    *pnRegister = static_cast<Register>(nValue);
    return kVbSuccess;
}

}  // namespace

extern "C" {

ZEM_RESULT ZemDrvReadReg8(ZEM_HANDLE hObject, uint32_t nAddress, uint8_t* pnValue) {
    return Reg8Entry(VbApi::ZemDrvReadReg8, hObject, nAddress, [pnValue](uint8_t& n) { return ReadInto(pnValue, n); });
}

ZEM_RESULT ZemDrvWriteReg8(ZEM_HANDLE hObject, uint32_t nAddress, uint32_t nValue) {
    return Reg8Entry(VbApi::ZemDrvWriteReg8, hObject, nAddress, [nValue](uint8_t& n) { return WriteFrom(nValue, &n); });
}

ZEM_RESULT ZemDrvReadReg16(ZEM_HANDLE hObject, uint32_t nAddress, uint16_t* pnValue) {
    return ControllerRegEntry(VbApi::ZemDrvReadReg16, hObject, nAddress, &VbBoard::anReg16,
                              [pnValue](uint16_t& n) { return ReadInto(pnValue, n); });
}

ZEM_RESULT ZemDrvWriteReg16(ZEM_HANDLE hObject, uint32_t nAddress, uint32_t nValue) {
    return ControllerRegEntry(VbApi::ZemDrvWriteReg16, hObject, nAddress, &VbBoard::anReg16,
                              [nValue](uint16_t& n) { return WriteFrom(nValue, &n); });
}

ZEM_RESULT ZemDrvReadReg32(ZEM_HANDLE hObject, uint32_t nAddress, uint32_t* pnValue) {
    return ControllerRegEntry(VbApi::ZemDrvReadReg32, hObject, nAddress, &VbBoard::anReg32,
                              [pnValue](uint32_t& n) { return ReadInto(pnValue, n); });
}

ZEM_RESULT ZemDrvWriteReg32(ZEM_HANDLE hObject, uint32_t nAddress, uint32_t nValue) {
    return ControllerRegEntry(VbApi::ZemDrvWriteReg32, hObject, nAddress, &VbBoard::anReg32,
                              [nValue](uint32_t& n) { return WriteFrom(nValue, &n); });
}

}  // extern "C"

// Register access commands: read and write 8/16/32-bit device registers.
// SPDX-License-Identifier: MIT
#include "console/register_commands.h"
#include <cstdint>
#include "core/prompt.h"
#include "core/options.h"
#include "core/output.h"
#include "devices/devices.h"
#include "platform/osa.h"
#include "platform/zem_drv.h"

namespace {

// The last entries made for each command, offered as defaults at its next use. Console thread only.
struct RegisterEntries {
    uint32_t nAddress;
    uint32_t nValue;   // write commands only
};
RegisterEntries g_QuadRead, g_QuadWrite, g_Brd16Read, g_Brd16Write;
RegisterEntries g_LiRead, g_LiWrite, g_Brd32Read, g_Brd32Write;

// False when an answer was refused: the command then does nothing.
bool DemoAskAddress(RegisterEntries* pEntries) {
    DemoPrint("Which Address (0x%X): ", pEntries->nAddress);
    return DemoReadUnsignedDefault(&pEntries->nAddress);
}

bool DemoAskAddressAndValue(RegisterEntries* pEntries) {
    if (!DemoAskAddress(pEntries)) return false;
    DemoPrint("Which Value (0x%X): ", pEntries->nValue);
    return DemoReadUnsignedDefault(&pEntries->nValue);
}

// The quad device handle for an active Li. Only entry 0 of hOctalLi is opened; entry 1 holds the
// unopened value 0, and an index beyond the table is taken as that same unopened slot, so the driver
// refuses the access (ERROR line) instead of the command touching a device the operator did not pick.
ZEM_HANDLE DemoQuadHandle(int32_t nActiveLi) {
    if (nActiveLi < 0 || nActiveLi >= kOctalLiCount) return 0;
    return g_hPhysDevs.hOctalLi[nActiveLi];
}

ZEM_HANDLE DemoLiHandle(int32_t nActiveLi) {
    if (nActiveLi < 0 || nActiveLi >= kLiCount) return 0;
    return g_hPhysDevs.hLi[nActiveLi];
}

// A read that failed prints 0: the out value starts at 0 and a failing call writes nothing.

// An 8-bit register file picked by the active Li: the quad device ('i'/'I') or the Li itself ('k'/'K').
struct Reg8Device {
    const char* pszTitle;   // in the command's first line
    const char* pszName;    // in its result line
    ZEM_HANDLE (*pfnHandle)(int32_t nActiveLi);
    RegisterEntries* pRead;
    RegisterEntries* pWrite;
};
const Reg8Device kQuadRegs = {"QuadE1T1", "hOctalLi", DemoQuadHandle, &g_QuadRead, &g_QuadWrite};
const Reg8Device kLiRegs = {"Li", "Li", DemoLiHandle, &g_LiRead, &g_LiWrite};

void DemoReadReg8(const Reg8Device& device) {
    const int32_t nLi = g_Options.nActiveLi.load();
    RegisterEntries* pEntries = device.pRead;
    DemoPrint("Read from an 8-bit register in %s%d \n", device.pszTitle, nLi);
    if (!DemoAskAddress(pEntries)) return;
    uint8_t nByte = 0;
    DemoCheckResult(ZemDrvReadReg8(device.pfnHandle(nLi), pEntries->nAddress, &nByte));
    DemoPrint("%s%d Address 0x%X = %.2X\n", device.pszName, nLi, pEntries->nAddress, static_cast<unsigned int>(nByte));
}

void DemoWriteReg8(const Reg8Device& device) {
    const int32_t nLi = g_Options.nActiveLi.load();
    RegisterEntries* pEntries = device.pWrite;
    DemoPrint("Write to an 8-bit register in %s%d \n", device.pszTitle, nLi);
    if (!DemoAskAddressAndValue(pEntries)) return;
    DemoCheckResult(ZemDrvWriteReg8(device.pfnHandle(nLi), pEntries->nAddress, pEntries->nValue));
    DemoPrint("Wrote %.2X to %s%d Address 0x%X\n", pEntries->nValue & 0xFFu, device.pszName, nLi, pEntries->nAddress);
}

// The board controller's 16-bit ('j'/'J') and 32-bit ('m'/'M') registers; values print with a hex digit
// for every four bits.
void DemoReadBrd(int nBits) {
    RegisterEntries* pEntries = nBits == 16 ? &g_Brd16Read : &g_Brd32Read;
    DemoPrint("Read from a %d-bit register in the board device.\n", nBits);
    if (!DemoAskAddress(pEntries)) return;
    uint32_t nValue = 0;
    if (nBits == 16) {
        uint16_t nWord = 0;
        DemoCheckResult(ZemDrvReadReg16(g_hPhysDevs.hVornController, pEntries->nAddress, &nWord));
        nValue = nWord;
    } else {
        DemoCheckResult(ZemDrvReadReg32(g_hPhysDevs.hVornController, pEntries->nAddress, &nValue));
    }
    DemoPrint("Brd Address 0x%X = %.*X\n", pEntries->nAddress, nBits / 4, nValue);
}

void DemoWriteBrd(int nBits) {
    RegisterEntries* pEntries = nBits == 16 ? &g_Brd16Write : &g_Brd32Write;
    DemoPrint("Write to a %d-bit register in the board device.\n", nBits);
    if (!DemoAskAddressAndValue(pEntries)) return;
    const auto pfnWrite = nBits == 16 ? ZemDrvWriteReg16 : ZemDrvWriteReg32;
    DemoCheckResult(pfnWrite(g_hPhysDevs.hVornController, pEntries->nAddress, pEntries->nValue));
    const uint32_t nShown = nBits == 16 ? pEntries->nValue & 0xFFFFu : pEntries->nValue;
    DemoPrint("Wrote %.*X to Brd Address 0x%X\n", nBits / 4, nShown, pEntries->nAddress);
}

}  // namespace

void DemoCmdRegister(char key) {
    switch (key) {
    case 'i': DemoReadReg8(kQuadRegs); break;
    case 'I': DemoWriteReg8(kQuadRegs); break;
    case 'j': DemoReadBrd(16); break;
    case 'J': DemoWriteBrd(16); break;
    case 'k': DemoReadReg8(kLiRegs); break;
    case 'K': DemoWriteReg8(kLiRegs); break;
    case 'm': DemoReadBrd(32); break;
    case 'M': DemoWriteBrd(32); break;
    default: break;
    }
}

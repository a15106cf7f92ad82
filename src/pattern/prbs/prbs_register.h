// One pattern's shift register, a bit at a time: the reference of a checked stream and the start of the
// generator, for every pattern of the PRBS test.
// SPDX-License-Identifier: MIT
#pragma once
#include <cstdint>
#include "pattern/prbs/prbs_patterns.h"

// Stage i + 1 in bit i: the last stage, whose output goes out next, in bit nStages - 1.
struct PrbsRegister {
    uint32_t nStages;
};

// Every stage at one (a fixed pattern: its word).
PrbsRegister DemoPrbsRegisterStart(const PrbsPatternDef& def);
// The next bit sent, and the register one step on.
int32_t DemoPrbsRegisterNextBit(const PrbsPatternDef& def, PrbsRegister* pReg);
// The next eight bits, the first in the most significant place, as they go into a timeslot byte.
uint8_t DemoPrbsRegisterNextByte(const PrbsPatternDef& def, PrbsRegister* pReg);
// The register that goes on from the last 32 bits received (the last in bit 0), taken as the pattern
// without errors. False when they cannot be the pattern: a register of all zeros, which the pattern
// never holds (an idle line of ones for an inverted pattern, of zeros for another), or for a fixed
// pattern bits that are no turn of its word.
bool DemoPrbsRegisterFromReceived(const PrbsPatternDef& def, uint32_t nReceived, PrbsRegister* pReg);
// The register nBits bits on, as if they had been sent (the register's step is linear: its matrix raised
// to nBits by squaring, a few thousand operations whatever nBits is).
void DemoPrbsRegisterSkip(const PrbsPatternDef& def, PrbsRegister* pReg, uint64_t nBits);

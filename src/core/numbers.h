// Reading numbers typed at prompts and in switches (automatic base: 0x hex, leading 0 octal).
// SPDX-License-Identifier: MIT
#pragma once
#include <cstdint>

// Signed reading, clamped to the 32-bit signed range; no digits give 0.
int32_t DemoReadSigned(const char* pszText);
// Unsigned reading: a minus sign negates modulo 2^32, a value beyond 32 bits gives 0xFFFFFFFF.
uint32_t DemoReadUnsigned(const char* pszText);
// A whole number and nothing else: digits in automatic base, no blank, sign or text before or after,
// at most 0xFFFFFFFF. False (*pnValue unchanged) for anything else ("8h", "1e3", "1.5", "", "+5").
bool DemoReadWholeNumber(const char* pszText, uint32_t* pnValue);

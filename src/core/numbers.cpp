// Reading numbers typed at prompts and in switches (automatic base: 0x hex, leading 0 octal).
// SPDX-License-Identifier: MIT
#include "core/numbers.h"
#include <limits>

namespace {

struct ParsedNumber {
    bool bNegative;
    bool bOverflow;   // magnitude beyond 64 bits
    uint64_t nMagnitude;
    const char* pszEnd;   // the first character not read
};

int DigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    return 99;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// The standard library's reading rules: blanks, sign, base prefix, digits up to the first misfit.
// Written out rather than calling strtoll/strtoull, for three reasons. The clamping needs the sign and
// whether the magnitude went beyond 64 bits, and strtoull hides both (it negates modulo 2^64 and
// saturates, so the sign would have to be found by scanning the text a second time). In a locale other
// than "C" the library may accept other forms of number; the program reads the same whatever the
// locale. And strtoll/strtoull stay free to be the fuzz target's independent reference
// (fuzz/numbers_fuzz.cpp), which a reader built on them could not be checked against.
ParsedNumber ParseNumber(const char* pszText) {
    ParsedNumber parsed = {false, false, 0, pszText};
    if (pszText == nullptr) return parsed;
    const char* p = pszText;
    while (IsBlank(*p)) ++p;
    if (*p == '+' || *p == '-') {
        parsed.bNegative = (*p == '-');
        ++p;
    }
    unsigned int nBase = 10;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && DigitValue(p[2]) < 16) {
        nBase = 16;
        p += 2;
    } else if (p[0] == '0') {
        nBase = 8;
    }
    for (; DigitValue(*p) < static_cast<int>(nBase); ++p) {
        const uint64_t nDigit = static_cast<uint64_t>(DigitValue(*p));
        if (parsed.nMagnitude > (std::numeric_limits<uint64_t>::max() - nDigit) / nBase) {
            parsed.bOverflow = true;
        } else {
            parsed.nMagnitude = parsed.nMagnitude * nBase + nDigit;
        }
    }
    parsed.pszEnd = p;
    return parsed;
}

}  // namespace

int32_t DemoReadSigned(const char* pszText) {
    const ParsedNumber parsed = ParseNumber(pszText);
    if (parsed.bNegative) {
        if (parsed.bOverflow || parsed.nMagnitude > 0x80000000ull) return std::numeric_limits<int32_t>::min();
        return static_cast<int32_t>(-static_cast<int64_t>(parsed.nMagnitude));
    }
    if (parsed.bOverflow || parsed.nMagnitude > 0x7FFFFFFFull) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(parsed.nMagnitude);
}

uint32_t DemoReadUnsigned(const char* pszText) {
    const ParsedNumber parsed = ParseNumber(pszText);
    if (parsed.bOverflow || parsed.nMagnitude > 0xFFFFFFFFull) return 0xFFFFFFFFu;
    const uint32_t nValue = static_cast<uint32_t>(parsed.nMagnitude);
    return parsed.bNegative ? 0u - nValue : nValue;
}

bool DemoReadWholeNumber(const char* pszText, uint32_t* pnValue) {
    if (pszText == nullptr || DigitValue(pszText[0]) > 9) return false;
    const ParsedNumber parsed = ParseNumber(pszText);
    // "0x" with no hexadecimal digit reads as the octal 0 followed by text: refused with the rest.
    if (*parsed.pszEnd != '\0' || parsed.bOverflow || parsed.nMagnitude > 0xFFFFFFFFull) return false;
    *pnValue = static_cast<uint32_t>(parsed.nMagnitude);
    return true;
}

// Fuzz target: the number reader against the C library's strtoll/strtoull, clamped to 32 bits.
// SPDX-License-Identifier: MIT
#include <cctype>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include "core/numbers.h"

namespace {

int32_t ReferenceSigned(const char* pszText) {
    const long long n = std::strtoll(pszText, nullptr, 0);
    if (n > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (n < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(n);
}

// strtoull negates a signed magnitude modulo 2^64 and saturates beyond 64 bits; the program's reading
// takes the magnitude to 32 bits: beyond them 0xFFFFFFFF, else the sign modulo 2^32.
uint32_t ReferenceUnsigned(const char* pszText) {
    errno = 0;
    const unsigned long long n = std::strtoull(pszText, nullptr, 0);
    if (errno == ERANGE) return 0xFFFFFFFFu;
    const char* p = pszText;
    while (std::isspace(static_cast<unsigned char>(*p)) != 0) ++p;
    const bool bNegative = *p == '-';
    const unsigned long long nMagnitude = bNegative ? 0ull - n : n;
    if (nMagnitude > 0xFFFFFFFFull) return 0xFFFFFFFFu;
    const uint32_t nValue = static_cast<uint32_t>(nMagnitude);
    return bNegative ? 0u - nValue : nValue;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t cbData) {
    // The readers take a terminated text: the input up to its first NUL.
    const std::string text(reinterpret_cast<const char*>(pData), cbData);
    const char* pszText = text.c_str();
    const int32_t nSigned = DemoReadSigned(pszText);
    const uint32_t nUnsigned = DemoReadUnsigned(pszText);
    if (nSigned != ReferenceSigned(pszText) || nUnsigned != ReferenceUnsigned(pszText)) {
        std::fprintf(stderr, "numbers: \"%s\": signed %d (reference %d), unsigned %u (reference %u)\n", pszText,
                     nSigned, ReferenceSigned(pszText), nUnsigned, ReferenceUnsigned(pszText));
        std::abort();
    }
    return 0;
}

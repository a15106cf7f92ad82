// Fuzz target: the virtual board's scenario parser. Lines are independent: the text parses exactly
// when every line does, and a refused text names its first refused line.
// SPDX-License-Identifier: MIT
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include "vboard.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t cbData) {
    const char* pText = reinterpret_cast<const char*>(pData);
    std::string error;
    const bool bParsed = VbParseScenarioText(pText, cbData, &error);
    int nFirstRefused = 0;
    int nLine = 0;
    for (size_t nPos = 0; nPos < cbData && nFirstRefused == 0;) {
        ++nLine;
        const void* pEnd = std::memchr(pText + nPos, '\n', cbData - nPos);
        const size_t nEnd = pEnd != nullptr ? static_cast<size_t>(static_cast<const char*>(pEnd) - pText) : cbData;
        if (!VbParseScenarioText(pText + nPos, nEnd - nPos, nullptr)) nFirstRefused = nLine;
        nPos = nEnd + 1;
    }
    const std::string want = "line " + std::to_string(nFirstRefused) + ": ";
    if (bParsed != (nFirstRefused == 0) || (!bParsed && error.compare(0, want.size(), want) != 0)) {
        std::fprintf(stderr, "scenario: parsed %d, first refused line %d, error \"%s\"\n", bParsed ? 1 : 0,
                     nFirstRefused, error.c_str());
        std::abort();
    }
    return 0;
}

// Fuzz target: the per-argument switch decision. Arguments are the input's NUL- or newline-separated
// pieces, taken in order into one options record; nothing exits, and the record stays within the
// values the switches give.
// SPDX-License-Identifier: MIT
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>
#include "core/options.h"
#include "core/switches.h"

namespace {

// pszArg is shown as the parser left it, so its letter case may differ from the input's.
[[noreturn]] void Fail(const char* pszWhat, const char* pszArg) {
    std::fprintf(stderr, "switches: %s after \"%s\"\n", pszWhat, pszArg);
    std::abort();
}

bool OneOf(int32_t n, std::initializer_list<int32_t> values) {
    for (int32_t v : values) {
        if (n == v) return true;
    }
    return false;
}

// Runs after every argument, so a failure names the argument that caused it. Fields that no switch
// has touched are checked too, so the defaults must also lie in these sets.
void CheckOptions(const DemoOptions& o, const char* pszArg) {
    // The search is bounded by the array's size, so a missing terminator is reported without
    // reading past the field.
    if (std::memchr(o.szLogFile, '\0', sizeof(o.szLogFile)) == nullptr) Fail("log path not terminated", pszArg);
    if (!OneOf(o.nBoardType, {39, 89})) Fail("board type", pszArg);
    if (!OneOf(o.nBurstHighways, {1, 2}) || o.nLiCount != 8) Fail("highways or Li count", pszArg);
    if (!OneOf(o.nLiMode, {1, 2})) Fail("Li mode", pszArg);
    if (!OneOf(o.nTermination, {1, 2, 3, 4})) Fail("termination", pszArg);
    if (!OneOf(o.nClockSource, {0, 3, 10, 11, 12, 13, 14, 15, 16, 17})) Fail("clock source", pszArg);
    if (!OneOf(o.nT1FrameFormat, {0, 1, 2, 3, 8}) || !OneOf(o.nT1LineCode, {0, 1})) Fail("T1 settings", pszArg);
    if (!OneOf(o.nE1FrameFormat, {0, 1, 2, 3}) || !OneOf(o.nE1LineCode, {0, 1})) Fail("E1 settings", pszArg);
    // The flags are 32-bit integers, not bool, so values other than 0 and 1 are possible.
    for (int32_t bFlag : {o.bNoExitPrompt, o.bDisableBurstTx, o.bDisableBurstRx, o.bRxEqualizer, o.bMonitorMode,
                          o.bFrontEndAmplifier}) {
        if (!OneOf(bFlag, {0, 1})) Fail("flag", pszArg);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t cbData) {
    static DemoOptions s_options;
    // The static record outlives the call. Without this reset an input's result would depend on
    // the inputs run before it.
    DemoSetDefaultOptions(&s_options);
    size_t nPos = 0;
    // With <=, a trailing separator yields a last empty argument: "A\n" gives "A" and then "".
    // Empty input still gives one empty argument.
    for (int nArg = 0; nArg < 32 && nPos <= cbData; ++nArg) {
        size_t nEnd = nPos;
        while (nEnd < cbData && pData[nEnd] != '\0' && pData[nEnd] != '\n') ++nEnd;
        std::vector<char> arg(pData + nPos, pData + nEnd);
        arg.push_back('\0');
        nPos = nEnd + 1;
        // The size includes the terminator, so more than 2 means that arg[1] is a real character.
        // For "-Z" the size is 3 and the script is the empty text at offset 2.
        const bool bScript = arg.size() > 2 && arg[1] == 'Z';
        const bool bKeepsCase = !bScript && DemoLogPathKeepsCase(arg.data());
        // The results file's path keeps its case wherever the program runs.
        const bool bResults = arg.size() > 2 && (arg[1] == 'R' || arg[1] == 'r');
        // DemoParseSwitch may rewrite the argument in place, so the typed form is copied first and
        // the case question above is asked before the call.
        const std::vector<char> typed = arg;
        const SwitchError error = DemoParseSwitch(&s_options, arg.data());
        if (bScript && (error != SwitchError::kNone || s_options.pszInputScript != arg.data() + 2)) {
            Fail("script argument not taken as the script", arg.data());
        }
        // The switch letter must read as a capital L after parsing, even if typed as l, so the
        // comparison with the typed text starts at offset 2.
        if (bKeepsCase && (arg[1] != 'L' || !std::equal(arg.begin() + 2, arg.end(), typed.begin() + 2))) {
            Fail("log path did not keep its case", arg.data());
        }
        if (!bScript && !bKeepsCase && !bResults) {
            for (const char* p = arg.data(); *p != '\0'; ++p) {
                if (*p >= 'a' && *p <= 'z') Fail("argument not upper-cased", arg.data());
            }
        }
        s_options.pszInputScript = nullptr;   // it points into this argument only
        CheckOptions(s_options, arg.data());
    }
    return 0;
}

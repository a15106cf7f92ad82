// Fuzz target: the key-script parser. Keys stay bytes, waits stay in range, a malformed escape is
// reported at a backslash, and a well-formed script written back as escapes parses to the same items.
// SPDX-License-Identifier: MIT
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include "osa_common.h"

namespace {

// Aborting is what makes the fuzzer record the input as a finding. A plain return would count it
// as passed.
[[noreturn]] void Fail(const char* pszWhat) {
    std::fprintf(stderr, "script: %s\n", pszWhat);
    std::abort();
}

// Writes each item in its escape form: key 65 becomes \x41 and a wait of 250 becomes \w250;. Keys
// must already be within 0-255, since 300 would print as \x12C, with three digits instead of two.
std::string Encode(const std::vector<OsaScriptItem>& items) {
    std::string text;
    char szItem[32];
    for (const OsaScriptItem& item : items) {
        if (item.kind == OsaScriptItemKind::kKey) {
            std::snprintf(szItem, sizeof(szItem), "\\x%02X", static_cast<unsigned int>(item.nValue));
        } else {
            std::snprintf(szItem, sizeof(szItem), "\\w%d;", static_cast<int>(item.nValue));
        }
        text += szItem;
    }
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t cbData) {
    // The view carries its own length, so NUL bytes are part of the script and nothing may rely on
    // a terminator.
    const std::string_view text(reinterpret_cast<const char*>(pData), cbData);
    const OsaScriptParse parse = OsaParseScript(text);
    size_t nKeys = 0;
    for (const OsaScriptItem& item : parse.items) {
        if (item.kind == OsaScriptItemKind::kKey) {
            if (item.nValue < 0 || item.nValue > 255) Fail("key outside 0-255");
            ++nKeys;
        } else if (item.nValue < 0) {
            Fail("negative wait");
        }
    }
    if (nKeys > cbData) Fail("more keys than characters");
    const std::string errorLine = OsaScriptErrorLine(parse);
    if (parse.bMalformed) {
        // The bounds test comes first because the offset then indexes the text.
        if (parse.nErrorOffset >= cbData || text[parse.nErrorOffset] != '\\') Fail("error offset not at a backslash");
        if (parse.pszReason == nullptr || errorLine.empty()) Fail("malformed without a reason");
        return 0;
    }
    if (parse.pszReason != nullptr || !errorLine.empty()) Fail("well formed with a reason");
    // Items are compared, not texts, because one key can be spelled in two ways. The range checks
    // above must run first, as Encode relies on them.
    const OsaScriptParse again = OsaParseScript(Encode(parse.items));
    if (again.bMalformed || again.items != parse.items) Fail("items written as escapes parse differently");
    return 0;
}

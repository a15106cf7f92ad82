// Key-script parsing: escapes, Enter folding, waits and malformed escapes.
// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <string>
#include "osa_common.h"

namespace {

// Printable keys as themselves, other keys as <code>, waits as {ms}.
std::string RenderItems(const std::vector<OsaScriptItem>& items) {
    std::string text;
    for (const OsaScriptItem& item : items) {
        if (item.kind == OsaScriptItemKind::kWait) {
            text += "{" + std::to_string(item.nValue) + "}";
        } else if (item.nValue > 0x20 && item.nValue < 0x7F && item.nValue != '<' && item.nValue != '{' &&
                   item.nValue != '\\') {
            text += static_cast<char>(item.nValue);
        } else {
            // Space, '<', '{' and the backslash also come out as codes, so a key cannot be
            // mistaken for the notation: a typed '{' gives <123>, while {123} is a wait of 123 ms.
            text += "<" + std::to_string(item.nValue) + ">";
        }
    }
    return text;
}

}  // namespace

// Each script is parsed, rendered by RenderItems and compared as text, so one string checks kind,
// value and order of the items together. A malformed script still has items to compare, because
// the text from the bad escape on is kept as keys.
TEST(OsaScript, ParsesEscapesEnterFoldingWaitsAndMalformedEscapes) {
    // Zero is a real offset (a script may begin with a bad escape), so a negative number marks the
    // scripts without an error.
    constexpr long kWellFormed = -1;
    struct {
        const char* pszScript;
        const char* pszWant;
        // Offset of the backslash that opens the first bad escape, counted in the string as the
        // parser sees it: "ab\\" in the source is three characters, and its last one is at 2.
        long nErrorOffset;
    } cases[] = {
        {"", "", kWellFormed},
        {"abc 1", "abc<32>1", kWellFormed},
        {"a\\rb", "a<13>b", kWellFormed},
        {"a\\nb", "a<13>b", kWellFormed},
        {"a\\r\\nb", "a<13>b", kWellFormed},          // a CR LF pair is one Enter
        {"a\\n\\rb", "a<13><13>b", kWellFormed},
        {"a\\r\\rb", "a<13><13>b", kWellFormed},
        {"\\n\\n", "<13><13>", kWellFormed},
        {"a\r\nb\rc\nd", "a<13>b<13>c<13>d", kWellFormed},  // raw line ends
        {"\r\\n\\r\n", "<13><13>", kWellFormed},       // raw and escaped forms pair up alike
        {"\\\\", "<92>", kWellFormed},
        {"\\\\r", "<92>r", kWellFormed},
        {"\\x41\\x7f\\xFF\\x00\\xaB", "A<127><255><0><171>", kWellFormed},
        {"\\x0d\\x0a", "<13><10>", kWellFormed},       // an explicit code is taken as it is
        {"\\x414", "A4", kWellFormed},
        {"a\\w100;b", "a{100}b", kWellFormed},
        {"\\w0;\\w007;", "{0}{7}", kWellFormed},
        {"\\r\\w5;\\n", "<13>{5}<13>", kWellFormed},   // a wait between CR and LF keeps them apart
        {"\\w2147483647;", "{2147483647}", kWellFormed},
        {"ab\\", "ab<92>", 2},
        {"\\q\\r", "<92>q<92>r", 0},                   // from the error on, everything is literal
        {"a\\x4", "a<92>x4", 1},
        {"a\\xg1\\r", "a<92>xg1<92>r", 1},
        {"\\X41", "<92>X41", 0},
        {"\\R", "<92>R", 0},
        {"x\\w;", "x<92>w;", 1},
        {"\\w12", "<92>w12", 0},
        {"\\w12x;", "<92>w12x;", 0},
        {"\\w2147483648;", "<92>w2147483648;", 0},
        {"\\w99999999999999999999;", "<92>w99999999999999999999;", 0},
        {"ok\\r\\z\r\n\\\\", "ok<13><92>z<13><92><92>", 4},  // raw line ends stay Enter after an error
    };
    for (auto& c : cases) {
        const OsaScriptParse parse = OsaParseScript(c.pszScript);
        EXPECT_EQ(c.pszWant, RenderItems(parse.items)) << '"' << c.pszScript << '"';
        EXPECT_EQ(c.nErrorOffset != kWellFormed, parse.bMalformed) << '"' << c.pszScript << '"';
        // Offset and reason mean something only after an error. If the flag itself is wrong, the
        // check above has already failed.
        if (parse.bMalformed) {
            EXPECT_EQ(static_cast<size_t>(c.nErrorOffset), parse.nErrorOffset) << '"' << c.pszScript << '"';
            EXPECT_NE(nullptr, parse.pszReason);
        }
    }
}

TEST(OsaScript, MalformedScriptIsReportedInOneLine) {
    EXPECT_EQ("", OsaScriptErrorLine(OsaParseScript("fine\\r")));
    EXPECT_EQ("OsaConsoleInput: malformed escape at offset 3 (\\x needs two hex digits); the rest of the script "
              "is taken literally",
              OsaScriptErrorLine(OsaParseScript("abc\\xZZ")));
    // The wait lacks its semicolon and starts right after 500 letters, so the line must name
    // offset 500 and still hold no line break, however long the script is.
    const std::string line = OsaScriptErrorLine(OsaParseScript(std::string(500, 'a') + "\\w1"));
    EXPECT_EQ(std::string::npos, line.find('\n'));
    EXPECT_NE(std::string::npos, line.find("offset 500"));
}

TEST(OsaScript, EveryByteValueIsAKey) {
    std::string script;
    // Zero, the backslash, CR and LF are left out, the last three because they are folded or start
    // an escape. The other 252 values must each give exactly one key.
    for (int i = 1; i < 256; ++i) {
        if (i != '\\' && i != '\r' && i != '\n') script += static_cast<char>(i);
    }
    const OsaScriptParse parse = OsaParseScript(script);
    ASSERT_FALSE(parse.bMalformed);
    // Must hold before the loop, which indexes both sequences with the same i.
    ASSERT_EQ(script.size(), parse.items.size());
    for (size_t i = 0; i < script.size(); ++i) {
        // Plain char may be signed: without the cast the byte 0xE9 would be expected as a negative
        // number and not as key 233.
        EXPECT_EQ((OsaScriptItem{OsaScriptItemKind::kKey, static_cast<unsigned char>(script[i])}), parse.items[i]);
    }
}

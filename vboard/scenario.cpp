// Scenario files: one directive per line, parsed by the row of the directive table that names it.
// SPDX-License-Identifier: MIT
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "vb_internal.h"

namespace {

// Turns scenario text into a VbScenario, or into one error line that names the first refused line.
// VbLoadScenario takes the text from the test hook or from a file; ParseText cuts it into lines,
// and ParseLine cuts a line into tokens and hands them to the parser that kDirectives gives for
// the first word. That parser appends a rule to the scenario or sets a field. A refusal sets a
// reason and returns false up the whole chain, so parsing stops there, with the rules of earlier
// lines already stored.
struct Token {
    std::string szText;
    bool bQuoted;
};
using Tokens = std::vector<Token>;

// Splits one line into blank-separated tokens. '#' outside a quoted text starts a comment; a quoted
// text may hold blanks and the escapes \n \t \\ \".
bool Tokenize(const char* p, size_t cb, Tokens* pTokens, std::string* pReason) {
    size_t i = 0;
    while (i < cb) {
        const char c = p[i];
        // ParseText cuts at '\n' only, so the '\r' of a CRLF line end arrives here and is skipped
        // as a blank.
        if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
            ++i;
            continue;
        }
        if (c == '#') break;
        Token token{std::string(), c == '"'};
        if (token.bQuoted) {
            ++i;
            bool bClosed = false;
            while (i < cb && !bClosed) {
                char d = p[i++];
                if (d == '"') {
                    // The quote ends the token even with no blank after it, so "a"b gives two
                    // tokens.
                    bClosed = true;
                } else if (d == '\\' && i < cb) {
                    const char e = p[i++];
                    // The escaped character is appended without meeting the quote test above, so
                    // \" does not close the text. A character other than n and t stands for
                    // itself.
                    d = e == 'n' ? '\n' : e == 't' ? '\t' : e;
                    token.szText += d;
                } else {
                    token.szText += d;
                }
            }
            if (!bClosed) {
                *pReason = "text without its closing quote";
                return false;
            }
        } else {
            while (i < cb && p[i] != ' ' && p[i] != '\t' && p[i] != '\r' && p[i] != '#') token.szText += p[i++];
        }
        pTokens->push_back(token);
    }
    return true;
}

// Unsigned number in automatic base: 0x hexadecimal, a leading 0 octal, else decimal. The whole
// token must be the number.
bool ParseMagnitude(const std::string& sz, size_t nStart, uint64_t* pnValue) {
    unsigned nBase = 10;
    size_t i = nStart;
    // A lone 0 has no second character and stays decimal; 010 is 8 and 0x10 is 16.
    if (sz.size() > i + 1 && sz[i] == '0' && (sz[i + 1] == 'x' || sz[i + 1] == 'X')) {
        nBase = 16;
        i += 2;
    } else if (sz.size() > i + 1 && sz[i] == '0') {
        nBase = 8;
        i += 1;
    }
    if (i >= sz.size()) return false;
    uint64_t nValue = 0;
    for (; i < sz.size(); ++i) {
        const char c = sz[i];
        // 99 exceeds all three bases, so a character that is no digit fails the same test as an 8
        // in an octal number.
        unsigned nDigit = 99;
        if (c >= '0' && c <= '9') nDigit = static_cast<unsigned>(c - '0');
        if (c >= 'a' && c <= 'f') nDigit = static_cast<unsigned>(c - 'a' + 10);
        if (c >= 'A' && c <= 'F') nDigit = static_cast<unsigned>(c - 'A' + 10);
        if (nDigit >= nBase) return false;
        // Tested before multiplying, as the product could wrap. In decimal, 1844674407370955161
        // may still take the digit 5, which gives UINT64_MAX, but not 6.
        if (nValue > (UINT64_MAX - nDigit) / nBase) return false;
        nValue = nValue * nBase + nDigit;
    }
    *pnValue = nValue;
    return true;
}

// A leading '+' is allowed but '-' is not; ParseAttr relies on the refusal to tell texts from
// numbers.
bool ParseU64(const Token& token, uint64_t* pnValue, std::string* pReason) {
    const std::string& sz = token.szText;
    const size_t nStart = !sz.empty() && sz[0] == '+' ? 1 : 0;
    if (token.bQuoted || !ParseMagnitude(sz, nStart, pnValue)) {
        *pReason = "'" + sz + "' is not a number";
        return false;
    }
    return true;
}

// nMax must not be negative. nMin bounds negative input only: a positive value below a positive
// nMin passes, and ParseU32 checks that case itself.
bool ParseRange(const Token& token, int64_t nMin, int64_t nMax, int64_t* pnValue, std::string* pReason) {
    const std::string& sz = token.szText;
    const bool bNegative = !sz.empty() && sz[0] == '-';
    const size_t nStart = !sz.empty() && (sz[0] == '-' || sz[0] == '+') ? 1 : 0;
    uint64_t nMagnitude = 0;
    if (token.bQuoted || !ParseMagnitude(sz, nStart, &nMagnitude)) {
        *pReason = "'" + sz + "' is not a number";
        return false;
    }
    // Negating nMin + 1 and adding 1 afterwards avoids the overflow of negating INT64_MIN. For
    // INT32_MIN the limit is 2147483648, so -2147483648 fits and -2147483649 does not. With nMin 0
    // even -0 is refused.
    const bool bFits = bNegative ? nMin < 0 && nMagnitude <= static_cast<uint64_t>(-(nMin + 1)) + 1
                                 : nMagnitude <= static_cast<uint64_t>(nMax);
    if (!bFits) {
        *pReason = "'" + sz + "' is out of range";
        return false;
    }
    *pnValue = bNegative ? -static_cast<int64_t>(nMagnitude - 1) - 1 : static_cast<int64_t>(nMagnitude);
    return true;
}

bool ParseU32(const Token& token, uint32_t nMin, uint32_t* pnValue, std::string* pReason) {
    int64_t n = 0;
    if (!ParseRange(token, nMin, UINT32_MAX, &n, pReason)) return false;
    if (n < nMin) {
        *pReason = "'" + token.szText + "' is out of range";
        return false;
    }
    *pnValue = static_cast<uint32_t>(n);
    return true;
}

// A 32-bit value written signed or unsigned: -1 and 0xFFFFFFFF are the same word.
bool ParseWord(const Token& token, int32_t* pnValue, std::string* pReason) {
    int64_t n = 0;
    // The span covers both spellings, so a result code can be given as 0x80000007 and becomes the
    // negative kVbTimeout.
    if (!ParseRange(token, INT32_MIN, UINT32_MAX, &n, pReason)) return false;
    *pnValue = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(n)));
    return true;
}

bool ParseResult(const Tokens& t, VbScenario* pScenario, std::string* pReason) {
    VbResultRule rule = {VbApi::Count, 0, 0, 0};
    const int nApi = VbApiFind(t[1].szText);
    if (nApi < 0) {
        *pReason = "unknown call '" + t[1].szText + "'";
        return false;
    }
    rule.nApi = static_cast<VbApi>(nApi);
    if (!ParseWord(t[2], &rule.nCode, pReason)) return false;
    if (t.size() > 3) {
        const std::string& sz = t[3].szText;
        const size_t nDash = sz.find('-');
        const Token first{sz.substr(0, nDash), false};
        // The minimum of 1 keeps 0 free for its meaning in a rule without N: every call.
        if (!ParseU32(first, 1, &rule.nFirst, pReason)) return false;
        rule.nLast = rule.nFirst;
        if (nDash != std::string::npos) {
            const Token last{sz.substr(nDash + 1), false};
            // Starting the range at nFirst refuses 5-3; for 3- the token is empty and is not a
            // number.
            if (!ParseU32(last, rule.nFirst, &rule.nLast, pReason)) return false;
        }
    }
    pScenario->results.push_back(rule);
    return true;
}

bool ParseLayer1(const Tokens& t, VbScenario* pScenario, std::string* pReason) {
    uint32_t nLi = 0;
    int32_t nStatus = 0;
    if (!ParseU32(t[1], 0, &nLi, pReason) || !ParseWord(t[2], &nStatus, pReason)) return false;
    // Must come before nLi indexes the arrays, because ParseU32 lets through values up to
    // UINT32_MAX.
    if (nLi >= static_cast<uint32_t>(kVbLiCount)) {
        *pReason = "line interface " + t[1].szText + " does not exist (0-7)";
        return false;
    }
    // The flag tells a given status of 0 from no layer1 line; a second line for the same Li
    // replaces the first.
    pScenario->abLayer1Set[nLi] = true;
    pScenario->anLayer1[nLi] = nStatus;
    return true;
}

int ParseDevice(const std::string& sz) {
    if (sz == "library") return kVbTargetLibrary;
    if (sz == "controller") return kVbTargetController;
    if (sz == "quad") return kVbTargetQuad;
    if (sz == "burst") return kVbTargetBurst;
    // The exact length keeps out li10, and the digit limit li8. li3 gives kVbTargetLi0 + 3, which
    // is 6.
    if (sz.size() == 3 && sz[0] == 'l' && sz[1] == 'i' && sz[2] >= '0' && sz[2] < '0' + kVbLiCount) {
        return kVbTargetLi0 + (sz[2] - '0');
    }
    return -1;
}

bool ParseAttr(const Tokens& t, VbScenario* pScenario, std::string* pReason) {
    VbAttrRule rule = {ParseDevice(t[1].szText), 0, 0, false, std::string()};
    if (rule.nTarget < 0) {
        *pReason = "unknown device '" + t[1].szText + "' (library, controller, quad, li0-li7, burst)";
        return false;
    }
    if (!ParseU32(t[2], 0, &rule.nAttribute, pReason)) return false;
    std::string szIgnored;
    rule.szText = t[3].szText;
    // Failing to read a number is no error here, so its reason is dropped and the value counts as
    // text. That holds for a quoted "5" and also for -1, which ParseU64 does not take.
    rule.bText = !ParseU64(t[3], &rule.nValue, &szIgnored);
    if (!VbCheckAttrRule(rule, pReason)) return false;
    pScenario->attrs.push_back(rule);
    return true;
}

bool ParseEvent(const Tokens& t, VbScenario* pScenario, std::string* pReason) {
    VbEventRule rule = {};
    rule.nCount = 1;
    int32_t nType = 0, nObject = 0;
    EventData& e = rule.event;
    if (!ParseU32(t[1], 0, &rule.nMs, pReason) || !ParseWord(t[2], &nType, pReason) ||
        !ParseWord(t[3], &e.deviceIndex, pReason) || !ParseWord(t[4], &nObject, pReason) ||
        !ParseWord(t[5], &e.eventCode, pReason) || !ParseWord(t[6], &e.nSourceId, pReason) ||
        !ParseWord(t[7], &e.eventData, pReason)) {
        return false;
    }
    if (t.size() > 8 && !ParseU32(t[8], 1, &rule.nCount, pReason)) return false;
    e.deviceType = static_cast<uint32_t>(nType);
    e.objectId = static_cast<uint32_t>(nObject);
    pScenario->events.push_back(rule);
    return true;
}

bool ParseRx(const Tokens& t, VbScenario* pScenario, std::string* pReason) {
    VbRxRule rule = {0, VbRxAction::Length, 0, 0};
    if (!ParseU32(t[1], 1, &rule.nRead, pReason)) return false;
    const std::string& szAction = t[2].szText;
    // Cannot wrap: the table demands at least three arguments for rx, so t holds four tokens or
    // more.
    const size_t nArgs = t.size() - 3;
    uint32_t n32 = 0;
    // The action word and its argument count are tested together, so a known action with the wrong
    // count ends in the usage text.
    if (szAction == "length" && nArgs == 1) {
        if (!ParseU32(t[3], 0, &n32, pReason)) return false;
        rule.nValue = n32;
    } else if (szAction == "frameref" && nArgs == 1) {
        rule.nAction = VbRxAction::FrameRef;
        // Read straight into nValue so that an id may use all 64 bits; the other actions read
        // 32-bit numbers and widen them.
        if (!ParseU64(t[3], &rule.nValue, pReason)) return false;
    } else if (szAction == "flip" && nArgs == 2) {
        rule.nAction = VbRxAction::Flip;
        if (!ParseU32(t[3], 0, &n32, pReason) || !ParseU32(t[4], 0, &rule.nMask, pReason)) return false;
        rule.nValue = n32;
        if (rule.nMask > 0xFF) {
            *pReason = "mask " + t[4].szText + " does not fit a byte";
            return false;
        }
    } else if (szAction == "lose" && nArgs == 1) {
        rule.nAction = VbRxAction::Lose;
        if (!ParseU32(t[3], 0, &n32, pReason)) return false;
        rule.nValue = n32;
    } else if (szAction == "count" && nArgs == 2) {
        // A DMA counter of the Burst device (13-36, 38-47, 50-62) grows by ADD at that read.
        rule.nAction = VbRxAction::Count;
        if (!ParseU32(t[3], 0, &rule.nMask, pReason) || !ParseU32(t[4], 0, &n32, pReason)) return false;
        rule.nValue = n32;
        const uint32_t a = rule.nMask;
        if (a < 13 || a > 62 || a == 37 || a == 48 || a == 49) {
            *pReason = "attribute " + t[3].szText + " is no DMA counter of the Burst device";
            return false;
        }
    } else if (szAction == "swap" && nArgs == 2) {
        // Frame positions A and B trade places in every frame from this read on: a crossed pair.
        rule.nAction = VbRxAction::Swap;
        if (!ParseU32(t[3], 0, &n32, pReason) || !ParseU32(t[4], 0, &rule.nMask, pReason)) return false;
        rule.nValue = n32;
        if (n32 >= kVbFrameBytes || rule.nMask >= kVbFrameBytes) {
            *pReason = "frame positions are 0-255";
            return false;
        }
    } else if (szAction == "rotate" && nArgs == 1) {
        // The byte at position p moves to (p + K) mod 256 in every frame from this read on: a shifted highway.
        rule.nAction = VbRxAction::Rotate;
        if (!ParseU32(t[3], 0, &n32, pReason)) return false;
        // Reducing K changes no target position, as 260 and 4 move a byte alike, and keeps the
        // value within one frame.
        rule.nValue = n32 % kVbFrameBytes;
    } else if (szAction == "ones" && (nArgs == 1 || nArgs == 2)) {
        // FRAMES frames from this read's data on come in as all ones, on every Li or on one Li's 32 positions.
        rule.nAction = VbRxAction::Ones;
        if (!ParseU32(t[3], 1, &n32, pReason)) return false;
        rule.nValue = n32;
        rule.nMask = kVbAllLis;
        if (nArgs == 2 && !ParseU32(t[4], 0, &rule.nMask, pReason)) return false;
        // Without LI the mask is kVbAllLis, which must be let past the 0-7 test. Written out as a
        // number, 0xFFFFFFFF means the same.
        if (rule.nMask != kVbAllLis && rule.nMask >= 8) {
            *pReason = "line interfaces are 0-7";
            return false;
        }
    } else {
        *pReason = "usage: rx N length BYTES | rx N frameref ID | rx N flip OFFSET MASK | rx N lose FRAMES | "
                   "rx N count ATTRIBUTE ADD | rx N swap A B | rx N rotate K | rx N ones FRAMES [LI]";
        return false;
    }
    pScenario->rx.push_back(rule);
    return true;
}

bool ParseTx(const Tokens& t, VbScenario* pScenario, std::string* pReason) {
    VbTxRule rule = {0, 0};
    if (!ParseU32(t[1], 1, &rule.nSend, pReason)) return false;
    if (t[2].szText != "accept") {
        *pReason = "usage: tx N accept BYTES";
        return false;
    }
    if (!ParseU32(t[3], 0, &rule.cbAccept, pReason)) return false;
    pScenario->tx.push_back(rule);
    return true;
}

bool ParseLoop(const Tokens& t, VbScenario* pScenario, std::string* pReason) {
    if (t[1].szText != "off" && t[1].szText != "on") {
        *pReason = "usage: loop off | loop on";
        return false;
    }
    pScenario->bLoopOff = t[1].szText == "off";
    return true;
}

bool ParseClock(const Tokens& t, VbScenario* pScenario, std::string* pReason) {
    if (t[1].szText != "fast" && t[1].szText != "real" && t[1].szText != "strict") {
        *pReason = "usage: clock fast | clock real";
        return false;
    }
    // Both flags are written each time, so the last clock line wins and fast and strict are never
    // set together; real clears both.
    pScenario->bClockFast = t[1].szText == "fast";
    pScenario->bClockStrict = t[1].szText == "strict";
    return true;
}

bool ParseTime(const Tokens& t, VbScenario* pScenario, std::string* pReason) {
    if (!ParseU64(t[1], &pScenario->nTimeStart, pReason)) return false;
    if (t.size() > 2 && t[2].szText != "frozen") {
        *pReason = "usage: time START [frozen]";
        return false;
    }
    // Needed because START may be 0, which is also the default of nTimeStart.
    pScenario->bTimeSet = true;
    pScenario->bTimeFrozen = t.size() > 2;
    return true;
}

// Argument counts leave out the directive word itself, which stays in t[0]; the arguments start at
// t[1].
struct Directive {
    const char* pszName;
    size_t nMinArgs;
    size_t nMaxArgs;
    bool (*pfnParse)(const Tokens&, VbScenario*, std::string*);
    const char* pszUsage;
};

// nMinArgs is what lets a parser index its tokens unchecked: event reads t[7] at once but t[8]
// only after testing the size. With a lower minimum the parser would read past the end.
const Directive kDirectives[] = {
    {"result", 2, 3, ParseResult, "result CALL CODE [N[-M]]"},
    {"layer1", 2, 2, ParseLayer1, "layer1 LI STATUS"},
    {"attr", 3, 3, ParseAttr, "attr DEVICE ATTRIBUTE VALUE"},
    {"event", 7, 8, ParseEvent, "event MS TYPE INDEX OBJECT CODE SOURCE DATA [COUNT]"},
    {"rx", 3, 4, ParseRx, "rx N length|frameref|flip|lose|count|swap|rotate|ones ..."},
    {"tx", 3, 3, ParseTx, "tx N accept BYTES"},
    {"loop", 1, 1, ParseLoop, "loop off"},
    {"clock", 1, 1, ParseClock, "clock fast"},
    {"time", 1, 2, ParseTime, "time START [frozen]"},
};

bool ParseLine(const char* p, size_t cb, VbScenario* pScenario, std::string* pReason) {
    Tokens tokens;
    if (!Tokenize(p, cb, &tokens, pReason)) return false;
    if (tokens.empty()) return true;
    for (const Directive& d : kDirectives) {
        if (tokens[0].bQuoted || tokens[0].szText != d.pszName) continue;
        const size_t nArgs = tokens.size() - 1;
        if (nArgs < d.nMinArgs || nArgs > d.nMaxArgs) {
            *pReason = std::string("usage: ") + d.pszUsage;
            return false;
        }
        return d.pfnParse(tokens, pScenario, pReason);
    }
    *pReason = "unknown directive '" + tokens[0].szText + "'";
    return false;
}

// On failure *pnLine is the refused line, counted from 1; blank and comment lines count too. Empty
// text never enters the loop and leaves it 0, so pText may then be null.
bool ParseText(const char* pText, size_t cb, VbScenario* pScenario, int* pnLine, std::string* pReason) {
    size_t nPos = 0;
    *pnLine = 0;
    while (nPos < cb) {
        ++*pnLine;
        const void* pEnd = std::memchr(pText + nPos, '\n', cb - nPos);
        const size_t nEnd = pEnd != nullptr ? static_cast<size_t>(static_cast<const char*>(pEnd) - pText) : cb;
        if (!ParseLine(pText + nPos, nEnd - nPos, pScenario, pReason)) return false;
        nPos = nEnd + 1;
    }
    return true;
}

bool ReadFile(const char* pszPath, std::string* pText, std::string* pReason) {
    FILE* pFile = std::fopen(pszPath, "rb");
    if (pFile == nullptr) {
        *pReason = std::string("cannot read the file: ") + std::strerror(errno);
        return false;
    }
    char buffer[4096];
    size_t cb = 0;
    while ((cb = std::fread(buffer, 1, sizeof(buffer), pFile)) > 0) pText->append(buffer, cb);
    // fread returns 0 at the end and on an error alike, so the stream is asked, and before fclose
    // makes it invalid.
    const bool bError = std::ferror(pFile) != 0;
    std::fclose(pFile);
    if (bError) *pReason = "cannot read the file";
    return !bError;
}

}  // namespace

// Only checks: the rules go into a local scenario that is dropped. pError may be null.
bool VbParseScenarioText(const char* pszText, size_t cb, std::string* pError) {
    VbScenario scenario;
    int nLine = 0;
    std::string szReason;
    if (pszText == nullptr && cb != 0) return false;
    if (ParseText(pszText, cb, &scenario, &nLine, &szReason)) return true;
    if (pError != nullptr) *pError = "line " + std::to_string(nLine) + ": " + szReason;
    return false;
}

// pError must not be null here. On failure *pScenario can hold the rules of the lines before the
// refused one.
bool VbLoadScenario(const VbBoard& board, VbScenario* pScenario, std::string* pError) {
    std::string szName = "(test scenario)";
    std::string szText;
    std::string szReason;
    int nLine = 0;
    // The flag decides, not the text, so an empty test scenario still keeps ZEMSIM_SCENARIO from
    // being read.
    if (board.bTestScenario) {
        szText = board.szTestScenario;
    } else {
        const char* pszPath = std::getenv("ZEMSIM_SCENARIO");
        // No scenario is a success that leaves *pScenario as the caller passed it.
        if (pszPath == nullptr || pszPath[0] == '\0') return true;
        szName = pszPath;
        if (!ReadFile(pszPath, &szText, &szReason)) {
            *pError = "vboard: scenario " + szName + " line 0: " + szReason;
            return false;
        }
    }
    if (ParseText(szText.data(), szText.size(), pScenario, &nLine, &szReason)) return true;
    *pError = "vboard: scenario " + szName + " line " + std::to_string(nLine) + ": " + szReason;
    return false;
}

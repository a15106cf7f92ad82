// Pieces the results writers share: times, markup-safe text, the verdict's words.
// SPDX-License-Identifier: MIT
#include "verdict/results_text.h"
#include <cstdint>
#include <cstdio>

namespace {

constexpr const char* kReplacement = "\xEF\xBF\xBD";   // U+FFFD

// The length of the well-formed UTF-8 sequence at p (at most nLeft bytes), 0 when it is not one.
size_t DemoUtf8Length(const unsigned char* p, size_t nLeft) {
    const unsigned char c = p[0];
    size_t nLength = 0;
    uint32_t nCode = 0;
    if (c < 0x80) return 1;
    if (c >= 0xC2 && c <= 0xDF) {
        nLength = 2;
        nCode = c & 0x1Fu;
    } else if (c >= 0xE0 && c <= 0xEF) {
        nLength = 3;
        nCode = c & 0x0Fu;
    } else if (c >= 0xF0 && c <= 0xF4) {
        nLength = 4;
        nCode = c & 0x07u;
    } else {
        return 0;
    }
    if (nLeft < nLength) return 0;
    for (size_t i = 1; i < nLength; ++i) {
        if ((p[i] & 0xC0u) != 0x80u) return 0;
        nCode = (nCode << 6) | (p[i] & 0x3Fu);
    }
    // Overlong forms, surrogates, beyond U+10FFFF, and the two non-characters XML refuses.
    const uint32_t nLeast = nLength == 3 ? 0x800u : 0x10000u;
    if ((nLength > 2 && nCode < nLeast) || (nCode >= 0xD800u && nCode <= 0xDFFFu) || nCode > 0x10FFFFu ||
        nCode == 0xFFFEu || nCode == 0xFFFFu) {
        return 0;
    }
    return nLength;
}

}  // namespace

std::string DemoResultsIsoTime(std::chrono::system_clock::time_point when) {
    using namespace std::chrono;
    const sys_days day = floor<days>(when);
    const year_month_day date{day};
    const hh_mm_ss<milliseconds> time{floor<milliseconds>(when - day)};
    char szText[40];
    std::snprintf(szText, sizeof(szText), "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()), static_cast<int>(time.subseconds().count()));
    return szText;
}

std::string DemoMarkupText(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    size_t i = 0;
    while (i < text.size()) {
        const unsigned char c = p[i];
        switch (c) {
        case '&': out += "&amp;"; ++i; continue;
        case '<': out += "&lt;"; ++i; continue;
        case '>': out += "&gt;"; ++i; continue;
        case '"': out += "&quot;"; ++i; continue;
        case '\'': out += "&#39;"; ++i; continue;
        default: break;
        }
        if (c < 0x20 || c == 0x7F) {
            // A tab or a line end would be folded to a blank in an attribute: written as a reference.
            if (c == '\t' || c == '\n' || c == '\r') {
                out += "&#" + std::to_string(c) + ";";
            } else {
                out += kReplacement;
            }
            ++i;
            continue;
        }
        const size_t nLength = DemoUtf8Length(p + i, text.size() - i);
        if (nLength == 0) {
            out += kReplacement;
            ++i;
            continue;
        }
        out.append(text, i, nLength);
        i += nLength;
    }
    return out;
}

std::string DemoVerdictWord(const char* pszVerdict) {
    std::string word = pszVerdict != nullptr ? pszVerdict : "";
    for (char& c : word) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return word;
}

std::string DemoArgumentsLine(const std::vector<std::string>& arguments) {
    std::string line;
    for (const std::string& argument : arguments) line += (line.empty() ? "" : " ") + argument;
    return line;
}

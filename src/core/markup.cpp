// Text made safe for the results files: as a JSON string, as XML and HTML text, as a Prometheus label value.
// SPDX-License-Identifier: MIT
#include "core/markup.h"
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


// The length of the well-formed UTF-8 sequence at text[i], or 0 when the byte there starts none.
size_t DemoUtf8LengthAt(const std::string& text, size_t i) {
    const auto byte = [&text](size_t n) { return static_cast<unsigned char>(text[n]); };
    const unsigned char lead = byte(i);
    size_t nLength = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;   // the range of the byte after the lead
    if (lead >= 0xC2 && lead <= 0xDF) {
        nLength = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        nLength = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;   // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        nLength = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;   // nothing above U+10FFFF
    } else {
        return 0;
    }
    if (i + nLength > text.size()) return 0;
    if (byte(i + 1) < low || byte(i + 1) > high) return 0;
    for (size_t n = i + 2; n < i + nLength; ++n) {
        if (byte(n) < 0x80 || byte(n) > 0xBF) return 0;
    }
    return nLength;
}

// Appends the well-formed UTF-8 sequence at text[i], or U+FFFD for a byte that starts none; returns the
// bytes it took.
size_t DemoAppendUtf8At(const std::string& text, size_t i, std::string* pOut) {
    const size_t nLength = DemoUtf8Length(reinterpret_cast<const unsigned char*>(text.data()) + i, text.size() - i);
    if (nLength == 0) {
        *pOut += kReplacement;
        return 1;
    }
    pOut->append(text, i, nLength);
    return nLength;
}

}  // namespace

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
        i += DemoAppendUtf8At(text, i, &out);
    }
    return out;
}

std::string DemoJsonString(const std::string& text) {
    std::string out = "\"";
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            char szEscape[8];
            std::snprintf(szEscape, sizeof(szEscape), "\\u%04x", u);
            out += szEscape;
        } else if (u < 0x80) {
            out += c;
        } else if (const size_t nLength = DemoUtf8LengthAt(text, i); nLength > 0) {
            out.append(text, i, nLength);
            i += nLength - 1;
        } else {
            // A byte that is not UTF-8 (a Latin-1 argument) becomes the character of its value.
            char szEscape[8];
            std::snprintf(szEscape, sizeof(szEscape), "\\u%04x", u);
            out += szEscape;
        }
    }
    return out + "\"";
}

std::string DemoPromLabelValue(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (c == '\\' || c == '"' || c == '\n') {
            out += c == '\n' ? std::string("\\n") : std::string("\\") + c;
            ++i;
        } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            out += kReplacement;
            ++i;
        } else {
            i += DemoAppendUtf8At(text, i, &out);
        }
    }
    return out;
}

// The patterns of the PRBS test: their codes, the names 'x' and /P take, and how each is made.
// SPDX-License-Identifier: MIT
#include "pattern/prbs/prbs_patterns.h"
#include <cctype>
#include <cstdio>

namespace {

// The registers of O.150 section 5 (Table 1) and the two fixed words of T1 line practice.
const PrbsPatternDef kPatterns[] = {
    {kPrbsPattern15, "15", "2^15-1 (O.151)", 0, 15, 14, 1, 0, 0, "2^15-1 per Li",
     "PRBS pattern of the unattended test instead of the gamma test, and of 'x'"},
    {kPrbsPattern11, "11", "2^11-1 (O.152)", 1, 11, 9, 0, 0, 0, "2^11-1 per timeslot", nullptr},
    {kPrbsPattern20, "20", "2^20-1 (O.150)", 0, 20, 3, 0, 0, 0, nullptr,
     "PRBS pattern 2^20-1 or 2^23-1 (ITU-T O.150) per Li, as /P15"},
    {kPrbsPattern23, "23", "2^23-1 (O.150)", 0, 23, 18, 1, 0, 0, nullptr, nullptr},
    {kPrbsPatternQrss, "QRSS", "QRSS (O.150)", 0, 20, 17, 0, 1, 0, nullptr,
     "QRSS (O.150, at most 14 zeros) or the T1 fixed words 1-in-8, 3-in-24, per Li"},
    {kPrbsPattern1in8, "1in8", "1-in-8", 0, 8, 0, 0, 0, 0x40, nullptr, nullptr},
    {kPrbsPattern3in24, "3in24", "3-in-24", 0, 24, 0, 0, 0, 0x440004, nullptr, nullptr},
};

// Walks both names together and stops at the first difference or at the end of the shorter one.
// The casts are needed because std::tolower is undefined for a negative char.
bool DemoSameName(const char* pszA, const char* pszB) {
    for (; *pszA != '\0' && *pszB != '\0'; ++pszA, ++pszB) {
        if (std::tolower(static_cast<unsigned char>(*pszA)) != std::tolower(static_cast<unsigned char>(*pszB))) {
            return false;
        }
    }
    // At least one name has ended here, so they are equal only if both have: "1" against "15"
    // compares the terminator with '5' and fails.
    return *pszA == *pszB;
}

}  // namespace

const PrbsPatternDef* DemoPrbsPatternDef(int32_t nCode) {
    for (const PrbsPatternDef& def : kPatterns) {
        if (def.nCode == nCode) return &def;
    }
    return nullptr;
}

// Takes the first row whose answer matches in full, whatever the case. 0 is no row's code, so a
// caller can tell an unknown name from a pattern. pszAnswer must not be null.
int32_t DemoPrbsPatternFromAnswer(const char* pszAnswer) {
    for (const PrbsPatternDef& def : kPatterns) {
        if (DemoSameName(def.pszAnswer, pszAnswer)) return def.nCode;
    }
    return 0;
}

// An unknown code gives "?" and not null, so the result can go straight into a string or a %s.
const char* DemoPrbsPatternAnswer(int32_t nCode) {
    const PrbsPatternDef* pDef = DemoPrbsPatternDef(nCode);
    return pDef != nullptr ? pDef->pszAnswer : "?";
}

const char* DemoPrbsPatternName(int32_t nCode) {
    const PrbsPatternDef* pDef = DemoPrbsPatternDef(nCode);
    return pDef != nullptr ? pDef->pszName : "?";
}

const PrbsPatternDef* DemoPrbsPatterns(int32_t* pnCount) {
    *pnCount = static_cast<int32_t>(sizeof(kPatterns) / sizeof(kPatterns[0]));
    return kPatterns;
}

std::string DemoPrbsAnswerList(void) {
    std::string list;
    const size_t nCount = sizeof(kPatterns) / sizeof(kPatterns[0]);
    for (size_t i = 0; i < nCount; ++i) {
        // The last row gets " or " and the ones between a comma: with seven rows, i = 6 gives
        // "1in8 or 3in24".
        if (i > 0) list += i + 1 == nCount ? " or " : ", ";
        list += kPatterns[i].pszAnswer;
    }
    return list;
}

std::string DemoPrbsPromptList(void) {
    std::string list;
    for (const PrbsPatternDef& def : kPatterns) {
        if (def.pszPrompt == nullptr) continue;
        list += (list.empty() ? "" : ", ") + std::string(def.pszAnswer) + " = " + def.pszPrompt;
    }
    return list;
}

std::string DemoPrbsHelpList(void) {
    std::string numbers;
    std::string names;
    std::string named;
    for (const PrbsPatternDef& def : kPatterns) {
        // Takes just the rows DemoPrbsPromptList skips, so a row shows up in one of the two lists
        // and never in both.
        if (def.pszPrompt != nullptr) continue;
        const std::string answer = def.pszAnswer;
        // An answer of digits alone, such as "20", counts as numbered; "1in8" has letters and goes
        // to the named ones.
        if (answer.find_first_not_of("0123456789") == std::string::npos) {
            const std::string name = def.pszName;
            numbers += (numbers.empty() ? "" : ", ") + answer;
            // Cuts the report name at its first space, "2^20-1 (O.150)" to "2^20-1"; a name
            // without a space stays whole.
            names += (names.empty() ? "" : ", ") + name.substr(0, name.find(' '));
        } else {
            named += ", " + answer;
        }
    }
    // named starts with ", " whenever it holds anything, which joins it to the bracket; with no
    // numbers before it those two characters are cut off. The test for empty keeps substr from
    // throwing on a start past the end.
    return numbers.empty() ? named.substr(named.empty() ? 0 : 2) : numbers + " (" + names + ")" + named;
}

std::vector<std::string> DemoPrbsUsageLines(void) {
    std::vector<std::string> lines;
    const size_t nCount = sizeof(kPatterns) / sizeof(kPatterns[0]);
    for (size_t i = 0; i < nCount;) {
        std::string names = kPatterns[i].pszAnswer;
        const char* pszUsage = kPatterns[i].pszUsage != nullptr ? kPatterns[i].pszUsage : "";
        // The step past the group's first row comes before the test, so the outer loop moves on
        // even if that row has no usage text. The table gives 15|11, 20|23 and QRSS|1in8|3in24.
        for (++i; i < nCount && kPatterns[i].pszUsage == nullptr; ++i) names += std::string("|") + kPatterns[i].pszAnswer;
        for (char& c : names) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        char szLine[256];
        // A switch longer than 12 characters pushes its colon to the right. A line must stay under
        // 256 characters, or snprintf cuts it and the line end is lost.
        std::snprintf(szLine, sizeof(szLine), " %-12s : %s\n", ("/P[" + names + "]").c_str(), pszUsage);
        lines.emplace_back(szLine);
    }
    return lines;
}

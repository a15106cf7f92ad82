// The patterns of the PRBS test, one row each: their codes, the names 'x' and /P take, how each is made,
// and what the prompt, the usage text and the help say of it. A new pattern is a new row.
// SPDX-License-Identifier: MIT
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Codes of g_Options.nPrbsPattern and of the checker; 0 is none. The PRBS codes are the register's length.
constexpr int32_t kPrbsPattern15 = 15;     // 2^15-1, x^15 + x^14 + 1, inverted (O.150 5.3, O.151)
constexpr int32_t kPrbsPattern11 = 11;     // 2^11-1, x^11 + x^9 + 1 (O.150 5.2, O.152), one per timeslot
constexpr int32_t kPrbsPattern20 = 20;     // 2^20-1, x^20 + x^3 + 1 (O.150 5.4)
constexpr int32_t kPrbsPattern23 = 23;     // 2^23-1, x^23 + x^18 + 1, inverted (O.150 5.6)
constexpr int32_t kPrbsPatternQrss = 1020; // 2^20-1, x^20 + x^17 + 1, no more than 14 zeros (O.150 5.5)
constexpr int32_t kPrbsPattern1in8 = 108;  // the repeating byte 01000000
constexpr int32_t kPrbsPattern3in24 = 324; // the repeating 24 bits 01000100 00000000 00000100

// How a pattern's bits are made, as O.150 section 5 draws it: a register of nStages stages whose
// stages nTap and nStages are added modulo two and fed back to stage 1, the output taken from the last
// stage, inverted when bInverted; every stage starts at one. With bSuppress14 the output is forced to one
// when stages 6 to 19 are all zero (QRSS: at most 14 zeros in a row). A fixed pattern (nTap 0) feeds
// the last stage back alone: the register turns its nStages-bit word round, starting from nWord (first
// bit sent most significant).
struct PrbsPatternDef {
    int32_t nCode;
    const char* pszAnswer;     // what 'x' and /P take (any case)
    const char* pszName;       // what reports show
    int32_t bPerTimeslot;      // one stream per frame position (else one per Li over its data timeslots)
    int32_t nStages;
    int32_t nTap;
    int32_t bInverted;
    int32_t bSuppress14;
    uint32_t nWord;
    const char* pszPrompt;     // what the 'x' prompt says of it ("2^15-1 per Li"); null: the prompt names it not
    // The usage text's line of a group of /P patterns, given on the group's first row: the rows from here
    // to the next row with a line of its own share it (" /P[20|23]    : ..."); null: the group goes on.
    const char* pszUsage;
};

// The pattern with that code, or null.
const PrbsPatternDef* DemoPrbsPatternDef(int32_t nCode);
// The code of the pattern named by an answer or a /P switch ("15", "qrss", "3IN24"), or 0.
int32_t DemoPrbsPatternFromAnswer(const char* pszAnswer);
// The answer name and the report name of a code ("?" for an unknown code).
const char* DemoPrbsPatternAnswer(int32_t nCode);
const char* DemoPrbsPatternName(int32_t nCode);
// The rows of the table, in order, and their count.
const PrbsPatternDef* DemoPrbsPatterns(int32_t* pnCount);
// Every answer, as the invalid-pattern line lists them: "15, 11, 20, 23, QRSS, 1in8 or 3in24".
std::string DemoPrbsAnswerList(void);
// The 'x' prompt's list: "15 = 2^15-1 per Li, 11 = 2^11-1 per timeslot".
std::string DemoPrbsPromptList(void);
// The patterns the prompt does not name, as the help lists them: the numbered ones with their names in
// brackets, then the named ones ("20, 23 (2^20-1, 2^23-1), QRSS, 1in8, 3in24").
std::string DemoPrbsHelpList(void);
// The usage text's lines of /P, one a group (each with its line end).
std::vector<std::string> DemoPrbsUsageLines(void);

// A second generator of the test patterns, for tests only, written from the text of ITU-T O.150
// section 5 (and the fixed T1 words) as sequences rather than registers: every output bit of an n-stage
// register whose stages k and n feed back is the sum of the outputs k and n places before it, and a
// register that starts with every stage at one first puts out n ones.
// SPDX-License-Identifier: MIT
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct O150Reference {
    const char* pszAnswer;
    int n;             // stages; fixed words: the word's length
    int k;             // feedback tap; 0 for a fixed word
    bool bInverted;
    bool bZeroLimit14; // QRSS: a one wherever the sequence would begin 15 zeros
    const char* pszWord;  // fixed words, first bit first
};

inline const O150Reference kO150References[] = {
    {"15", 15, 14, true, false, ""},   {"11", 11, 9, false, false, ""},  {"20", 20, 3, false, false, ""},
    {"23", 23, 18, true, false, ""},   {"QRSS", 20, 17, false, true, ""},
    {"1in8", 8, 0, false, false, "01000000"}, {"3in24", 24, 0, false, false, "010001000000000000000100"},
};

// The first nCount bits sent, from every stage at one.
inline std::vector<int> O150Bits(const O150Reference& ref, size_t nCount) {
    std::vector<int> bits(nCount);
    if (ref.k == 0) {
        const std::string word = ref.pszWord;
        for (size_t i = 0; i < nCount; ++i) bits[i] = word[i % word.size()] - '0';
        return bits;
    }
    // The register's own sequence, 14 bits further than asked for: QRSS looks at the next 14.
    const size_t nRaw = nCount + 14;
    std::vector<int> raw(nRaw);
    for (size_t m = 0; m < nRaw; ++m) {
        raw[m] = m < static_cast<size_t>(ref.n) ? 1 : raw[m - static_cast<size_t>(ref.k)] ^ raw[m - static_cast<size_t>(ref.n)];
    }
    for (size_t m = 0; m < nCount; ++m) {
        int nBit = raw[m];
        if (ref.bZeroLimit14) {
            bool bZeros = true;
            for (size_t j = m + 1; j <= m + 14; ++j) bZeros = bZeros && raw[j] == 0;
            if (bZeros) nBit = 1;
        }
        bits[m] = nBit ^ (ref.bInverted ? 1 : 0);
    }
    return bits;
}

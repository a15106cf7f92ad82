// Each pattern's register against the sequences of the standard written out a second time.
// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <algorithm>
#include <vector>
#include "pattern/prbs/o150_reference.h"
#include "pattern/prbs/prbs_register.h"

namespace {

const PrbsPatternDef& DefOf(const O150Reference& ref) {
    const PrbsPatternDef* pDef = DemoPrbsPatternDef(DemoPrbsPatternFromAnswer(ref.pszAnswer));
    EXPECT_NE(nullptr, pDef) << ref.pszAnswer;
    static const PrbsPatternDef kNone{};
    return pDef != nullptr ? *pDef : kNone;
}

std::vector<int> RegisterBits(const PrbsPatternDef& def, PrbsRegister reg, size_t nCount) {
    std::vector<int> bits(nCount);
    for (int& nBit : bits) nBit = DemoPrbsRegisterNextBit(def, &reg);
    return bits;
}

int LongestRun(const std::vector<int>& bits, size_t nPeriod, int nValue) {
    int nLongest = 0;
    int nRun = 0;
    for (size_t i = 0; i < 2 * nPeriod; ++i) {
        nRun = bits[i % nPeriod] == nValue ? nRun + 1 : 0;
        if (nRun > nLongest) nLongest = nRun;
    }
    return nLongest;
}

// Over two periods from every stage at one: bit for bit the reference, with the period and the longest
// runs. QRSS: no more than 14 zeros; its 20 ones are followed by 17 zeros of the register, the first
// three of which it forces to one.
TEST(PrbsRegister, EveryPatternIsTheStandardsSequenceWithItsPeriodAndRuns) {
    struct {
        const char* pszAnswer;
        size_t nPeriod;
        int nLongestZeros;
        int nLongestOnes;
    } cases[] = {{"15", 32767, 15, 14}, {"11", 2047, 10, 11},  {"20", 1048575, 19, 20}, {"23", 8388607, 23, 22},
                 {"QRSS", 1048575, 14, 23}, {"1in8", 8, 7, 1}, {"3in24", 24, 15, 1}};
    for (const auto& c : cases) {
        const O150Reference* pRef = nullptr;
        for (const O150Reference& ref : kO150References) {
            if (std::string(ref.pszAnswer) == c.pszAnswer) pRef = &ref;
        }
        ASSERT_NE(nullptr, pRef) << c.pszAnswer;
        const PrbsPatternDef& def = DefOf(*pRef);
        // 2^23-1: the first 2^21 bits (its runs are left to the period count).
        const size_t nCompared = std::min<size_t>(c.nPeriod + 64, size_t{1} << 21);
        const std::vector<int> want = O150Bits(*pRef, nCompared);
        const std::vector<int> got = RegisterBits(def, DemoPrbsRegisterStart(def), nCompared);
        ASSERT_EQ(want, got) << c.pszAnswer;
        // The register is back at its start after a period, and not before.
        PrbsRegister reg = DemoPrbsRegisterStart(def);
        size_t nSteps = 0;
        do {
            DemoPrbsRegisterNextBit(def, &reg);
            ++nSteps;
        } while (reg.nStages != DemoPrbsRegisterStart(def).nStages && nSteps <= c.nPeriod);
        EXPECT_EQ(c.nPeriod, nSteps) << c.pszAnswer;
        if (nCompared < c.nPeriod) continue;
        EXPECT_EQ(c.nLongestZeros, LongestRun(got, c.nPeriod, 0)) << c.pszAnswer;
        EXPECT_EQ(c.nLongestOnes, LongestRun(got, c.nPeriod, 1)) << c.pszAnswer;
    }
}

uint32_t Last32(const std::vector<int>& bits, size_t nEnd) {
    uint32_t n = 0;
    for (size_t i = nEnd - 32; i < nEnd; ++i) n = (n << 1) | static_cast<uint32_t>(bits[i]);
    return n;
}

// From 32 received bits anywhere in the sequence the register goes on as the sequence does. QRSS
// only where its last 20 bits were not forced ones (the register then holds the sequence it forces).
TEST(PrbsRegister, RegisterFromReceivedBitsGoesOnWithTheSequence) {
    for (const O150Reference& ref : kO150References) {
        const PrbsPatternDef& def = DefOf(ref);
        const std::vector<int> bits = O150Bits(ref, 400000);
        O150Reference plain = ref;
        plain.bZeroLimit14 = false;
        const std::vector<int> raw = O150Bits(plain, 400000);
        int nTried = 0;
        for (size_t nAt = 32; nAt + 300 < bits.size(); nAt += 997) {
            if (!std::equal(bits.begin() + static_cast<long>(nAt) - 20, bits.begin() + static_cast<long>(nAt),
                            raw.begin() + static_cast<long>(nAt) - 20)) {
                continue;
            }
            PrbsRegister reg{};
            ASSERT_TRUE(DemoPrbsRegisterFromReceived(def, Last32(bits, nAt), &reg)) << ref.pszAnswer << " at " << nAt;
            const std::vector<int> next = RegisterBits(def, reg, 300);
            ASSERT_TRUE(std::equal(next.begin(), next.end(), bits.begin() + static_cast<long>(nAt))) << ref.pszAnswer << " at " << nAt;
            ++nTried;
        }
        EXPECT_GT(nTried, 300) << ref.pszAnswer;
    }
}

// An idle line never looks like a pattern: all ones for the inverted ones, all zeros for the others, and
// for the fixed words anything that is no turn of the word.
// Skipping n bits leaves the register where n steps leave it, for any n, a period and more included.
TEST(PrbsRegister, SkippingBitsIsTakingThemOneByOne) {
    for (const O150Reference& ref : kO150References) {
        const PrbsPatternDef& def = DefOf(ref);
        PrbsRegister stepped = DemoPrbsRegisterStart(def);
        uint64_t nStepped = 0;
        for (const uint64_t nAt : {0ull, 1ull, 7ull, 8ull, 100ull, 2047ull, 32767ull, 32768ull, 1048575ull, 1100000ull}) {
            for (; nStepped < nAt; ++nStepped) DemoPrbsRegisterNextBit(def, &stepped);
            PrbsRegister skipped = DemoPrbsRegisterStart(def);
            DemoPrbsRegisterSkip(def, &skipped, nAt);
            EXPECT_EQ(stepped.nStages, skipped.nStages) << ref.pszAnswer << " after " << nAt << " bits";
        }
    }
}

TEST(PrbsRegister, IdleLinesAndForeignWordsAreNoRegister) {
    struct {
        const char* pszAnswer;
        uint32_t nReceived;
        bool bWant;
    } cases[] = {{"15", 0xFFFFFFFF, false}, {"15", 0x00000000, true},  {"23", 0xFFFFFFFF, false},
                 {"11", 0x00000000, false}, {"20", 0x00000000, false}, {"QRSS", 0x00000000, false},
                 {"1in8", 0xFFFFFFFF, false}, {"1in8", 0x00000000, false}, {"1in8", 0x00000010, true},
                 {"1in8", 0x00000011, false}, {"3in24", 0x00400044, true}, {"3in24", 0x00440004, true},
                 {"3in24", 0x00440044, false}};
    for (const auto& c : cases) {
        const PrbsPatternDef* pDef = DemoPrbsPatternDef(DemoPrbsPatternFromAnswer(c.pszAnswer));
        ASSERT_NE(nullptr, pDef) << c.pszAnswer;
        PrbsRegister reg{};
        EXPECT_EQ(c.bWant, DemoPrbsRegisterFromReceived(*pDef, c.nReceived, &reg)) << c.pszAnswer << " " << std::hex << c.nReceived;
    }
}

TEST(PrbsPatterns, AnswersInAnyCaseNameTheirPatternAndNothingElseDoes) {
    struct {
        const char* pszAnswer;
        int32_t nWant;
    } cases[] = {{"15", kPrbsPattern15}, {"11", kPrbsPattern11}, {"20", kPrbsPattern20}, {"23", kPrbsPattern23},
                 {"qrss", kPrbsPatternQrss}, {"QRSS", kPrbsPatternQrss}, {"1IN8", kPrbsPattern1in8},
                 {"3in24", kPrbsPattern3in24}, {"150", 0}, {"1", 0}, {"", 0}, {"QRS", 0}, {"3in2", 0}};
    for (const auto& c : cases) EXPECT_EQ(c.nWant, DemoPrbsPatternFromAnswer(c.pszAnswer)) << c.pszAnswer;
    EXPECT_STREQ("?", DemoPrbsPatternName(7));
}

}  // namespace

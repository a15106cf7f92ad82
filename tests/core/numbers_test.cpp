// Number reading at prompts and in switches.
// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include "core/numbers.h"

// Reading skips leading blanks, takes a sign and stops at the first character that does not fit
// the base: "12abc" gives 12, and "08" gives 0 because its leading 0 selects octal. A minus wraps
// modulo 2^32, so "-5" gives 0xFFFFFFFB, but a magnitude past 32 bits clamps to 0xFFFFFFFF
// whatever its sign.
TEST(Numbers, UnsignedReadsEveryBaseSignAndClamp) {
    struct { const char* pszIn; uint32_t nWant; } cases[] = {
        {"16", 16}, {"0x10", 16}, {"0X10", 16}, {"020", 16}, {"-1", 0xFFFFFFFF}, {"  +7", 7},
        {"", 0}, {"abc", 0}, {"12abc", 12}, {"0x", 0}, {"0xg", 0}, {"08", 0}, {"4294967295", 0xFFFFFFFF},
        {"4294967296", 0xFFFFFFFF}, {"0x123456789", 0xFFFFFFFF}, {"-4294967296", 0xFFFFFFFF},
        {"-5", 0xFFFFFFFB}, {"99999999999999999999999", 0xFFFFFFFF}, {"0xFFFFFFFF", 0xFFFFFFFF},
        {"0x80000000", 0x80000000}, {"\t 0x1f", 31}, {"- 5", 0},
    };
    for (auto& c : cases) EXPECT_EQ(c.nWant, DemoReadUnsigned(c.pszIn)) << '"' << c.pszIn << '"';
}

// Both ends clamp instead of wrapping: "0xFFFFFFFF" gives 0x7FFFFFFF and not -1, which is what a
// cast of the unsigned reading would give.
TEST(Numbers, SignedReadsEveryBaseSignAndClamp) {
    struct { const char* pszIn; int32_t nWant; } cases[] = {
        {"16", 16}, {"0x10", 16}, {"020", 16}, {"-1", -1}, {"-0x10", -16}, {"", 0}, {"x", 0},
        {"0xFFFFFFFF", 0x7FFFFFFF}, {"2147483647", 2147483647}, {"2147483648", 2147483647},
        {"-2147483648", INT32_MIN}, {"-2147483649", INT32_MIN}, {"-99999999999999999999999", INT32_MIN},
        {"  42 ms", 42}, {"0777", 511},
    };
    for (auto& c : cases) EXPECT_EQ(c.nWant, DemoReadSigned(c.pszIn)) << '"' << c.pszIn << '"';
}

TEST(Numbers, WholeNumberTakesDigitsInAutomaticBaseAndNothingElse) {
    struct { const char* pszIn; bool bTaken; uint32_t nWant; } cases[] = {
        {"16", true, 16}, {"0x10", true, 16}, {"0X1f", true, 31}, {"020", true, 16}, {"0", true, 0},
        {"4294967295", true, 0xFFFFFFFF}, {"4294967296", false, 0}, {"0x100000000", false, 0},
        {"", false, 0}, {"8h", false, 0}, {"1e3", false, 0}, {"1.5", false, 0}, {"+5", false, 0},
        {"-5", false, 0}, {" 5", false, 0}, {"5 ", false, 0}, {"08", false, 0}, {"0x", false, 0},
        {"0xg", false, 0}, {"x10", false, 0},
    };
    for (auto& c : cases) {
        // No row expects 7, so a refused text that still wrote to nValue would show up in the
        // second check below.
        uint32_t nValue = 7;
        EXPECT_EQ(c.bTaken, DemoReadWholeNumber(c.pszIn, &nValue)) << '"' << c.pszIn << '"';
        EXPECT_EQ(c.bTaken ? c.nWant : 7u, nValue) << '"' << c.pszIn << '"';
    }
}

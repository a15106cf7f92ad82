// G.821 second counting against a second counter that decides each second's state looking ahead.
// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <random>
#include <string>
#include "pattern/g821.h"
#include "pattern/g821_reference.h"

namespace {

G821Figures Counted(const std::string& seconds) {
    G821Counter counter{};
    for (char c : seconds) DemoG821AddSecond(&counter, c != '.', c == 'S');
    return DemoG821Figures(counter);
}

void ExpectSame(const G821Figures& want, const G821Figures& got, const std::string& seconds) {
    EXPECT_EQ(want.nSeconds, got.nSeconds) << seconds;
    EXPECT_EQ(want.nAvailable, got.nAvailable) << seconds;
    EXPECT_EQ(want.nUnavailable, got.nUnavailable) << seconds;
    EXPECT_EQ(want.nEs, got.nEs) << seconds;
    EXPECT_EQ(want.nSes, got.nSes) << seconds;
    EXPECT_EQ(want.nEfs, got.nEfs) << seconds;
    EXPECT_EQ(want.bUnavailable, got.bUnavailable) << seconds;
}

TEST(G821, TenSecondRuleBothWaysWithTheFiguresSpelledOut) {
    struct {
        std::string seconds;
        uint64_t nAvailable, nUnavailable, nEs, nSes, nEfs;
    } cases[] = {
        {"", 0, 0, 0, 0, 0},
        {".....e....", 10, 0, 1, 0, 9},
        // Nine SES never make unavailable time; they are available SES (and ES).
        {"..SSSSSSSSS..", 13, 0, 9, 9, 4},
        // A 12 s outage between clean seconds that reach ten again: twelve unavailable, no SES.
        {"...SSSSSSSSSSSS..........", 13, 12, 0, 0, 13},
        // The same outage near the end: the five clean seconds after it do not end unavailable time.
        {"...SSSSSSSSSSSS.....", 3, 17, 0, 0, 3},
        // Errored seconds inside the run that ends unavailable time are available ES.
        {"SSSSSSSSSS.e..e.....", 10, 10, 2, 0, 8},
        // An SES breaks the run that would end unavailable time.
        {"SSSSSSSSSS.....S..........", 10, 16, 0, 0, 10},
    };
    for (const auto& c : cases) {
        const G821Figures got = Counted(c.seconds);
        EXPECT_EQ(c.nAvailable, got.nAvailable) << c.seconds;
        EXPECT_EQ(c.nUnavailable, got.nUnavailable) << c.seconds;
        EXPECT_EQ(c.nEs, got.nEs) << c.seconds;
        EXPECT_EQ(c.nSes, got.nSes) << c.seconds;
        EXPECT_EQ(c.nEfs, got.nEfs) << c.seconds;
        EXPECT_EQ(c.seconds.size(), got.nSeconds) << c.seconds;
        ExpectSame(ReferenceFigures(c.seconds), got, c.seconds);
    }
}

// Every prefix of random runs (long SES bursts among clean and errored seconds) reads as the reference
// counts it: the figures hold at any moment, not only at the end.
TEST(G821, EveryPrefixOfRandomRunsMatchesTheReference) {
    std::mt19937 rng(821);
    for (int nRun = 0; nRun < 40; ++nRun) {
        std::string seconds;
        while (seconds.size() < 200) {
            const unsigned nKind = rng() % 4;
            const size_t nLength = 1 + rng() % 14;
            const char c = nKind == 0 ? '.' : nKind == 1 ? 'e' : 'S';
            seconds.append(nLength, c);
        }
        G821Counter counter{};
        for (size_t i = 0; i < seconds.size(); ++i) {
            DemoG821AddSecond(&counter, seconds[i] != '.', seconds[i] == 'S');
            const std::string prefix = seconds.substr(0, i + 1);
            ExpectSame(ReferenceFigures(prefix), DemoG821Figures(counter), prefix);
            if (HasFailure()) return;
        }
    }
}

TEST(G821, PercentagesAreOfAvailableTime) {
    EXPECT_DOUBLE_EQ(25.0, DemoG821Percent(1, 4));
    EXPECT_DOUBLE_EQ(0.0, DemoG821Percent(0, 0));
}

}  // namespace

// PRBS figures: the verdict's findings and the results file's member, from figures made up by the tests.
// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <vector>
#include "pattern/g821_reference.h"
#include "pattern/prbs/prbs.h"
#include "pattern/prbs/prbs_highway.h"
#include "pattern/prbs/prbs_figures.h"
#include "results/results_json.h"

namespace {

// The verdict's reasons and the results member from figures: a Li without sync fails though it counted
// no error, and its BER is null.
TEST(PrbsFigures, ReasonsNameEveryFailingLiAndTheJsonHoldsNullForNoBits) {
    PrbsFigures figures{};
    figures.nPattern = kPrbsPattern11;
    for (PrbsLiFigures& li : figures.li) {
        li.bSync = 1;
        li.nBits = 1000;
    }
    figures.li[3].bSync = 0;
    figures.li[3].nBits = 0;
    figures.li[5].nBitErrors = 2;
    figures.li[6].nSyncLosses = 1;
    figures.li[6].nBitErrors = 40;
    std::vector<DemoFinding> findings;
    DemoPrbsFindings(figures, &findings);
    const std::vector<std::string> reasons = DemoFindingsReasons(findings);
    const std::vector<std::string> want = {"PRBS Li 3 not in pattern sync", "2 PRBS bit errors on Li 5",
                                           "40 PRBS bit errors on Li 6", "1 PRBS sync losses on Li 6"};
    EXPECT_EQ(want, reasons);
    const std::string json = DemoPrbsJson(figures);
    EXPECT_EQ(0u, json.find("\"prbs\": {\"pattern\": 11, \"pattern_name\": \"2^11-1 (O.152)\", \"per_li\": [{\"sync\": true, "
                            "\"bits\": 1000, \"bit_errors\": 0, \"ber\": 0, \"es\": 0, \"ses\": 0, \"sync_losses\": 0, "
                            "\"seconds\": 0, \"available\": 0, \"unavailable\": 0, \"efs\": 0, \"es_percent\": 0, "
                            "\"ses_percent\": 0, \"inserted\": 0, \"worst_ts\": 0}, "))
        << json;
    EXPECT_NE(std::string::npos, json.find("{\"sync\": false, \"bits\": 0, \"bit_errors\": 0, \"ber\": null, ")) << json;
    EXPECT_NE(std::string::npos, json.find("\"bit_errors\": 2, \"ber\": 0.002, ")) << json;
    EXPECT_EQ("]}", json.substr(json.size() - 2));
}

// Pattern 11 with Li 2 TS 7 inverted for 12 s from the middle of second 3: that position loses sync,
// hunts 13 seconds (all of them touched) and those are unavailable; Li 2 shows its worst position's
// seconds (not the sum over 31 positions), the other Li none. 30 s in all, so that the 14 clean seconds
// after the outage make available time again. The seconds match the second G.821 counter.
TEST(PrbsFigures, OutageOfOnePositionIsItsLisWorstSecondsNotASum) {
    constexpr int32_t kPos = 2 + 8 * 7;
    PrbsGenerator gen;
    DemoPrbsGeneratorStart(&gen, kPrbsPattern11, {1, 31});
    std::vector<uint8_t> buf(kBufferBytes);
    {
        std::lock_guard<DemoLock> guard(g_PrbsTest.lock);
        DemoPrbsCheckerStart(&g_PrbsTest.checker, kPrbsPattern11, {1, 31});
        DemoPrbsFill(&gen, buf.data(), kBufferBytes);
        DemoPrbsCheck(&g_PrbsTest.checker, buf.data(), kBufferBytes);
        DemoPrbsCheckerClear(&g_PrbsTest.checker);
    }
    constexpr uint64_t kFrom = 3 * 8000 + 4000;
    constexpr uint64_t kTo = kFrom + 12 * 8000;
    for (uint64_t nFrame = 0; nFrame < 30 * 8000; nFrame += kBufferFrames) {
        DemoPrbsFill(&gen, buf.data(), kBufferBytes);
        for (uint64_t f = nFrame; f < nFrame + kBufferFrames; ++f) {
            if (f >= kFrom && f < kTo) buf[(f - nFrame) * kFrameBytes + kPos] ^= 0xFF;
        }
        std::lock_guard<DemoLock> guard(g_PrbsTest.lock);
        DemoPrbsCheck(&g_PrbsTest.checker, buf.data(), kBufferBytes);
    }
    const PrbsFigures figures = DemoPrbsFigures();
    const G821Figures want = ReferenceFigures("..." + std::string(13, 'S') + std::string(14, '.'));
    const PrbsLiFigures& li = figures.li[2];
    EXPECT_EQ(7, li.nWorstTs);
    EXPECT_EQ(want.nUnavailable, li.nUnavailable);
    EXPECT_EQ(13u, li.nUnavailable);
    EXPECT_EQ(want.nAvailable, li.nAvailable);
    EXPECT_EQ(want.nEs, li.nEs);
    EXPECT_EQ(want.nSes, li.nSes);
    EXPECT_EQ(want.nEfs, li.nEfs);
    EXPECT_EQ(30u, li.nSeconds);
    EXPECT_EQ(1u, li.nSyncLosses);
    EXPECT_EQ(1, li.bSync);
    for (int32_t nLi : {0, 1, 3, 7}) {
        EXPECT_EQ(0u, figures.li[nLi].nUnavailable) << nLi;
        EXPECT_EQ(0u, figures.li[nLi].nEs) << nLi;
        EXPECT_EQ(30u, figures.li[nLi].nEfs) << nLi;
    }
    std::lock_guard<DemoLock> guard(g_PrbsTest.lock);
    DemoPrbsCheckerStart(&g_PrbsTest.checker, 0, {1, 31});
}

}  // namespace

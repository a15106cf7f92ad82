// SPDX-License-Identifier: MIT
// The Prometheus metrics file: its samples from hand-made figures and its label values (a real run's
// file against promtool: results_formats_test.cpp).
#include <gtest/gtest.h>
#include <string>
#include "core/markup.h"
#include "judge/verdict.h"
#include "results/results_prom.h"
#include "results/results_writers.h"
#include "support/e2e.h"
#include "support/figures.h"

// Hand-filled figures are judged, then rendered, and the metrics text is checked by exact
// substrings, not parsed. The label escaping is called directly, with no figures behind it.
TEST(ResultsProm, SamplesCarryTheBoardAndTheVerdictIsAStateSet) {
    DemoRunFigures f = CleanFigures();
    f.pszTest = "gamma";
    // Position 17 is 2 * 8 + 1, so both errors belong under li="1" and li="0" stays 0.
    SetErrors(&f, 17, 2);   // Li 1
    f.liSeconds[1].nEs = 1;
    f.liSeconds[6].nUnavailable = 10;
    f.nFramesLost = 3;
    // These overruns can account for the 3 lost frames, so the frames_lost finding is 0 although
    // the lost-frames counter reads 3.
    f.nRxOverruns = 4;
    f.nTxUnderruns = 5;
    f.nBoardNumber = 2;
    f.serial = "QX-4242";
    // Sets the verdict that the rendered samples show, so it must come before the rendering.
    DemoVerdictJudge(&f);
    ASSERT_STREQ("fail", f.pszVerdict);
    const std::string text = DemoResultsProm(f);
    const std::string board = "board=\"2\",serial=\"QX-4242\"";
    const char* const kSamples[] = {
        "vornburst_verdict{BOARD,verdict=\"fail\"} 1\n",
        "vornburst_verdict{BOARD,verdict=\"pass\"} 0\n",
        "vornburst_verdict{BOARD,verdict=\"invalid\"} 0\n",
        "vornburst_run_seconds{BOARD} 1.000\n",
        "vornburst_frames_checked_total{BOARD} 8000\n",
        "vornburst_pattern_errors_total{BOARD,li=\"1\"} 2\n",
        "vornburst_pattern_errors_total{BOARD,li=\"0\"} 0\n",
        "vornburst_errored_seconds_total{BOARD,li=\"1\"} 1\n",
        "vornburst_unavailable_seconds_total{BOARD,li=\"6\"} 10\n",
        "vornburst_frames_lost_total{BOARD} 3\n",
        "vornburst_rx_overruns_total{BOARD} 4\n",
        "vornburst_tx_underruns_total{BOARD} 5\n",
        "vornburst_findings{BOARD,kind=\"gamma_errors\"} 1\n",
        "vornburst_findings{BOARD,kind=\"frames_lost\"} 0\n",
        "# TYPE vornburst_pattern_errors_total counter\n",
        "# TYPE vornburst_verdict gauge\n",
    };
    for (const char* pszSample : kSamples) {
        std::string sample = pszSample;
        const size_t nAt = sample.find("BOARD");
        if (nAt != std::string::npos) sample.replace(nAt, 5, board);
        EXPECT_NE(std::string::npos, text.find(sample)) << sample << text;
    }
    // The leading line end keeps HELP and TYPE lines that mention the name out of the count.
    EXPECT_EQ(6u, CountOccurrences(text, "\nvornburst_verdict{")) << text;
    // The state at 1 is followed by another state or, if it is the last, by the next metric's HELP
    // line; the sum covers both places.
    EXPECT_EQ(1u, CountOccurrences(text, "\"} 1\nvornburst_verdict{") + CountOccurrences(text, "\"} 1\n# HELP vornburst_run_start"))
        << "one verdict state only\n" << text;
    EXPECT_STREQ("Prometheus metrics", DemoResultsWriterOf("r.PROM").pszFormat);
}

TEST(ResultsProm, LabelValuesEscapeQuotesBackslashesAndLineEnds) {
    // Byte 0xFF cannot occur in UTF-8 and becomes U+FFFD (EF BF BD), as do the tab and 0x01; the
    // valid pair C3 A9 passes unchanged.
    const struct {
        std::string in;
        std::string out;
    } kCases[] = {
        {"QX-4242", "QX-4242"},
        {"a\"b\\c\nd", "a\\\"b\\\\c\\nd"},
        {"x\xffy", "x\xef\xbf\xbdy"},
        {std::string("t\tu\x01", 4), "t\xef\xbf\xbdu\xef\xbf\xbd"},
        {"caf\xc3\xa9", "caf\xc3\xa9"},
    };
    for (const auto& c : kCases) EXPECT_EQ(c.out, DemoPromLabelValue(c.in)) << c.in;
}

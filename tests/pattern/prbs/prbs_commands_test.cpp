// PRBS commands: the pattern question of 'x' reads its answer as every other prompt does.
// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <string>
#include "burst/burst_fixture.h"
#include "pattern/prbs/prbs_highway.h"
#include "pattern/prbs/prbs_commands.h"

namespace {

using PrbsPrompt = BurstRecordsTest;

// Each case presses 'x' with its answer waiting, then checks the prompt, the reply and the pattern
// number held by both the checking and the sending side.
TEST_F(PrbsPrompt, PatternAnswerTakesBlanksDefaultsAndRefusesWhatIsNoPattern) {
    const std::string overLong(300, '1');
    struct {
        // Numbers may be hexadecimal: 0xb is 11 and 0x17 is 23. An empty line takes the default
        // 15, while a line of blanks alone is refused.
        std::string answer;
        int32_t nWant;        // the pattern the test runs with afterwards, 0 none
        const char* pszLine;  // a line the answer must give
    } cases[] = {
        {"15\n", 15, "Sending the 2^15-1 (O.151) pattern on every Li, timeslots 1-31\n"},
        {"11\n", 11, "Sending the 2^11-1 (O.152) pattern in each of the 248 data timeslots (1-31 of every Li)\n"},
        {"\n", 15, "Sending the 2^15-1 (O.151) pattern"},
        {"0xb\n", 11, "Sending the 2^11-1 (O.152) pattern"},
        // Sixteen blanks then the number: the whole line is the answer, as for 'N'.
        {std::string(16, ' ') + "15\n", 15, "Sending the 2^15-1 (O.151) pattern"},
        {std::string(16, ' ') + "11\n", 11, "Sending the 2^11-1 (O.152) pattern"},
        {"20\n", kPrbsPattern20, "Sending the 2^20-1 (O.150) pattern on every Li, timeslots 1-31\n"},
        {"0x17\n", kPrbsPattern23, "Sending the 2^23-1 (O.150) pattern"},
        {" qrss \n", kPrbsPatternQrss, "Sending the QRSS (O.150) pattern"},
        {"1IN8\n", kPrbsPattern1in8, "Sending the 1-in-8 pattern"},
        {"3in24\n", kPrbsPattern3in24, "Sending the 3-in-24 pattern"},
        {"7\n", 0, "Invalid PRBS pattern 7: enter 15, 11, 20, 23, QRSS, 1in8 or 3in24\n"},
        {"3in2\n", 0, "Invalid PRBS pattern 3in2: enter 15, 11, 20, 23, QRSS, 1in8 or 3in24\n"},
        {"   \n", 0, "Invalid PRBS pattern    : enter 15, 11, 20, 23, QRSS, 1in8 or 3in24\n"},
        {overLong + "\n", 0, "Answer longer than 259 characters refused. Operation aborted\n"},
    };
    // The options are shared by the whole process, so they are put back at the end. The loop uses
    // EXPECT, which carries on after a failure; an ASSERT would return before the restore.
    const int32_t nPrbsPattern = g_Options.nPrbsPattern;
    const int32_t nLiMode = g_Options.nLiMode;
    const int32_t nE1FrameFormat = g_Options.nE1FrameFormat;
    g_Options.nPrbsPattern = 0;
    g_Options.nLiMode = 2;
    g_Options.nE1FrameFormat = 0;
    for (auto& c : cases) {
        const std::string label = c.answer.size() > 40 ? c.answer.substr(0, 40) + "..." : c.answer;
        // Without a running receiver 'x' reads the answer but starts no pattern.
        g_BurstReceiver[0].bRunning.store(1);
        Answer(c.answer.c_str());
        const std::string out = Capture([] { DemoCmdPrbs('x'); });
        EXPECT_NE(std::string::npos, out.find("PRBS pattern: 15 = 2^15-1 per Li, 11 = 2^11-1 per timeslot [15]: "))
            << label;
        EXPECT_NE(std::string::npos, out.find(c.pszLine)) << label << "\n" << out;
        // A refused answer must leave both sides at 0, not just print its message.
        EXPECT_EQ(c.nWant, g_PrbsTest.nChecking.load()) << label;
        EXPECT_EQ(c.nWant, g_PrbsTest.nSending.load()) << label;
        // The case "7" follows "3in24" and would otherwise still find that pattern's number
        // instead of 0. Also, 'x' stops a test under way rather than starting another.
        g_PrbsTest.nChecking.store(0);
        g_PrbsTest.nSending.store(0);
        // 'x' refuses while a sender is running, so the next case needs fresh records.
        ResetBurstRecords();
    }
    g_Options.nPrbsPattern = nPrbsPattern;
    g_Options.nLiMode = nLiMode;
    g_Options.nE1FrameFormat = nE1FrameFormat;
}

}  // namespace

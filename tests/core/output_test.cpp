// Result checking, the ERROR line, the exit question and timestamps.
// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <cstdio>
#include <filesystem>
#include <string>
#include "core/options.h"
#include "core/output.h"
#include "core/result.h"
#include "core/switches.h"
#include "platform/osa.h"
#include "support/e2e.h"
#include "support/portable.h"

namespace {

// The options are global and shared by the tests of this process, so they go back to their
// defaults first. The answer has to be in place before the check runs, because a failing code asks
// its exit question inside DemoCheckResult. pszAnswer is the key that question gets; with a code
// that is no failure it is not asked for.
std::string CaptureCheckResult(int32_t nCode, const char* pszAnswer) {
    DemoSetDefaultOptions(&g_Options);
    OsaConsoleInput(pszAnswer);
    testing::internal::CaptureStdout();
    DemoCheckResult(nCode);
    return testing::internal::GetCapturedStdout();
}

}  // namespace

// The low byte decides. Above 29 (0x1D) it is the whole status, so 0x8000001E gives 0x1E. Up to 29
// the top bit is kept with it and the bits between are dropped, so 0x8000FF06 gives 0x80000006.
// The first two rows stand on either side of that border.
TEST(ResultStatus, TakesLowByteAboveTwentyNineElseMaskedCode) {
    struct { int32_t nCode; uint32_t nWant; } cases[] = {
        {static_cast<int32_t>(0x8000001D), 0x8000001D}, {static_cast<int32_t>(0x8000001E), 0x1E},
        {static_cast<int32_t>(0x81234567), 0x67},       {-1, 0xFF},
        {0, 0}, {11, 11}, {17, 17}, {0x1F, 0x1F}, {static_cast<int32_t>(0x80000006), 0x80000006},
        {static_cast<int32_t>(0x8000FF06), 0x80000006},
    };
    for (auto& c : cases) EXPECT_EQ(c.nWant, ResultStatus(c.nCode)) << std::hex << c.nCode;
}

// Success is judged by the sign and not by zero: 0x7FFFFFFF has its top bit clear and prints
// nothing, although its low byte is 0xFF.
TEST(CheckResult, SuccessAndPositiveCodesPrintNothing) {
    for (int32_t nCode : {0, 1, 31, 0x7FFFFFFF}) EXPECT_EQ("", CaptureCheckResult(nCode, "")) << nCode;
}

// The hexadecimal number is the ResultStatus value; the bracket shows bits 23 to 30 and then bits
// 8 to 22 of the full code. For 0x81234567 these are 2 and 0x2345, which is 9029, so the line
// reads 0X67 [2.9029].
TEST(CheckResult, ErrorLineShowsStatusAndBracketedFieldsThenAsks) {
    struct { uint32_t nCode; const char* pszPrefix; } cases[] = {
        {0x8000001D, "ERROR(0X8000001D [0.0]) "},
        {0x8000001E, "ERROR(0X1E [0.0]) "},
        {0x81234567, "ERROR(0X67 [2.9029]) Cannot translate this result code. \n"},
        {0xFFFFFFFF, "ERROR(0XFF [255.32767]) Cannot translate this result code. \n"},
    };
    for (auto& c : cases) {
        const std::string out = CaptureCheckResult(static_cast<int32_t>(c.nCode), "n");
        EXPECT_EQ(0u, out.find(c.pszPrefix)) << out;
        // The answer 'n' lets the program go on; nothing follows the question.
        const std::string question = "Do you want to exit (Y/N) ";
        // Without this stop a shorter output would make the subtraction below wrap, and substr
        // would throw instead of reporting the text.
        ASSERT_GE(out.size(), question.size()) << out;
        EXPECT_EQ(question, out.substr(out.size() - question.size())) << out;
    }
}

// A yes would run the shutdown, whose line is the one looked for here, and end the whole test
// process. Getting back from the call is therefore part of the check.
TEST(CheckResult, AnyAnswerButYesGoesOn) {
    for (const char* pszKey : {"n", "N", "\\r", "x", " "}) {
        const std::string out = CaptureCheckResult(-1, pszKey);
        EXPECT_EQ(std::string::npos, out.find("Disable g_hPhysDevs.hBurst")) << pszKey;
    }
}

// Times count in steps of 100 ns, and 116444736000000000 is the start of 1970. 12345678 steps are
// 1234.5678 ms and print as 01.234: the rest is cut off, not rounded, as 9999 steps (0.9999 ms)
// printing .000 also shows. One step before 1970 gives the error line instead of a date.
TEST(Timestamp, PrintsMonthDayTimeAndTruncatedMilliseconds) {
    struct { uint64_t nTime; const char* pszWant; } cases[] = {
        {116444736000000000ull + 12345678ull, "01-01 00:00:01.234 "},
        {116444736000000000ull, "01-01 00:00:00.000 "},
        {116444736000000000ull + 9999ull, "01-01 00:00:00.000 "},
        // 2026-12-15 02:44:49.999 UTC
        {116444736000000000ull + 1797302689ull * 10000000ull + 9999999ull, "12-15 02:44:49.999 "},
        {0, "Error: Invalid timestamp (before Jan 1, 1970)\n"},
        {116444736000000000ull - 1ull, "Error: Invalid timestamp (before Jan 1, 1970)\n"},
    };
    for (auto& c : cases) {
        testing::internal::CaptureStdout();
        DemoPrintTimestamp(c.nTime);
        EXPECT_EQ(c.pszWant, testing::internal::GetCapturedStdout()) << c.nTime;
    }
}

// The range is 1 to 1048576. A value outside it falls back to 256 and is not clamped to the nearer
// end, so 1048577 gives 256. "0256" must not be read as octal, which would give 174.
TEST(LogLimit, WholeMebibytesInDigitsOnlyElseTheDefault) {
    struct {
        const char* pszValue;
        uint64_t nMiB;
    } cases[] = {{nullptr, 256}, {"", 256},    {"1", 1},      {"64", 64},   {"0256", 256}, {"1048576", 1048576},
                 {"0", 256},     {"1e1", 256}, {"1048577", 256}, {" 5", 256}, {"5M", 256},  {"-1", 256},
                 {"99999999999999999999999", 256}};
    for (const auto& c : cases) {
        EXPECT_EQ(c.nMiB, DemoLogLimitMiB(c.pszValue)) << (c.pszValue != nullptr ? c.pszValue : "(not set)");
    }
}

// Past its limit the log goes on in a new file and the old one is kept as <log>.1, one generation: a
// line in both and on the console says so, and no line is lost or kept twice in the two files.
TEST(LogLimit, LogPastItsLimitIsKeptAsOneGenerationAndBeginsAnew) {
#ifdef _WIN32
    GTEST_SKIP() << "the log is renamed while open, which Windows refuses: rotation there is not yet built";
#endif
    const std::string dir = MakeTempDir();
    const std::string path = dir + "/run.log";
    TestSetEnv(kLogLimitVariable, "1");
    ASSERT_TRUE(DemoOpenLog(path.c_str()));
    // The limit is taken when the log is opened: the variable changes here, before the first line
    // is printed, and the turns below still come at 1 MiB. Changing it also keeps the small limit
    // away from logs opened later in this process.
    TestSetEnv(kLogLimitVariable, "");
    constexpr int kLines = 40000;   // 64 bytes each: 2.4 MiB, two turns of the log
    testing::internal::CaptureStdout();
    for (int i = 0; i < kLines; ++i) DemoPrint("line %08d of the log, padded to sixty-four bytes .......\n", i);
    const std::string console = testing::internal::GetCapturedStdout();
    DemoCloseLog();
    const std::string began = "Log file " + path + " reached 1 MiB: the lines before are in " + path + ".1\n";
    const std::string ended = "Log file " + path + " reached 1 MiB: it goes on in a new " + path +
                              ", the lines before are in " + path + ".1\n";
    // One such line for each turn of the log; a third turn or a missed one changes the count.
    EXPECT_EQ(2u, CountOccurrences(console, began));
    const std::string log = ReadFileText(path);
    const std::string kept = ReadFileText(path + ".1");
    // The second turn replaces the file kept by the first, so there is never a second generation.
    EXPECT_FALSE(std::filesystem::exists(path + ".2"));
    // A new log opens with the line that says where the earlier lines went. The kept file has it
    // too, because it was itself begun by the first turn; the file that the program opened at the
    // start had none and is gone by now.
    EXPECT_EQ(0u, log.find(began));
    EXPECT_EQ(0u, kept.find(began));   // the second of the two turns
    ASSERT_GE(kept.size(), ended.size());
    EXPECT_EQ(kept.size() - ended.size(), kept.rfind(ended));
    // The closing line is written after the limit is reached, so the kept file may pass 1 MiB by
    // that line and no more.
    EXPECT_LE(kept.size(), 1024u * 1024u + ended.size());
    // The lines of the two files follow on, up to the last one printed.
    const std::string lines = kept.substr(began.size(), kept.size() - began.size() - ended.size()) + log.substr(began.size());
    const std::string first = lines.substr(0, lines.find('\n') + 1);
    // The eight digits follow "line " at offset 5. stoi reads base 10 by default, so their leading
    // zeros do not turn the number into octal.
    const int nFirst = std::stoi(first.substr(5, 8));
    std::string expected;
    char szLine[80];
    for (int i = nFirst; i < kLines; ++i) {
        std::snprintf(szLine, sizeof(szLine), "line %08d of the log, padded to sixty-four bytes .......\n", i);
        expected += szLine;
    }
    // Compared as a truth value, because EXPECT_EQ would print both texts, more than a mebibyte
    // each, when they differ.
    EXPECT_TRUE(expected == lines) << first;
    // The lines before the first turn went with the replaced file, so the numbering cannot begin
    // at 0.
    EXPECT_GT(nFirst, 0);
}

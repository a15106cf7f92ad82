// Result checking, the ERROR line, the exit question and timestamps.
// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <string>
#include "core/options.h"
#include "core/output.h"
#include "core/result.h"
#include "core/switches.h"
#include "platform/osa.h"

namespace {

std::string CaptureCheckResult(int32_t nCode, const char* pszAnswer) {
    DemoSetDefaultOptions(&g_Options);
    OsaConsoleInput(pszAnswer);
    testing::internal::CaptureStdout();
    DemoCheckResult(nCode);
    return testing::internal::GetCapturedStdout();
}

}  // namespace

TEST(ResultStatus, TakesLowByteAboveTwentyNineElseMaskedCode) {
    struct { int32_t nCode; uint32_t nWant; } cases[] = {
        {static_cast<int32_t>(0x8000001D), 0x8000001D}, {static_cast<int32_t>(0x8000001E), 0x1E},
        {static_cast<int32_t>(0x81234567), 0x67},       {-1, 0xFF},
        {0, 0}, {11, 11}, {17, 17}, {0x1F, 0x1F}, {static_cast<int32_t>(0x80000006), 0x80000006},
        {static_cast<int32_t>(0x8000FF06), 0x80000006},
    };
    for (auto& c : cases) EXPECT_EQ(c.nWant, ResultStatus(c.nCode)) << std::hex << c.nCode;
}

TEST(CheckResult, SuccessAndPositiveCodesPrintNothing) {
    for (int32_t nCode : {0, 1, 31, 0x7FFFFFFF}) EXPECT_EQ("", CaptureCheckResult(nCode, "")) << nCode;
}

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
        ASSERT_GE(out.size(), question.size()) << out;
        EXPECT_EQ(question, out.substr(out.size() - question.size())) << out;
    }
}

TEST(CheckResult, AnyAnswerButYesGoesOn) {
    for (const char* pszKey : {"n", "N", "\\r", "x", " "}) {
        const std::string out = CaptureCheckResult(-1, pszKey);
        EXPECT_EQ(std::string::npos, out.find("Disable g_hPhysDevs.hBurst")) << pszKey;
    }
}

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

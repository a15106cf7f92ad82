// The per-argument switch decision: every error comes back to the caller, nothing ends the process.
// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "core/options.h"
#include "core/switches.h"

// Hands arguments one at a time to DemoParseSwitch and checks the returned error, the text left in
// the argument and the options. The parser works on the caller's buffer, and both tests rely on
// that: here each row gets a writable copy and default options, while the next test passes several
// arrays to one options object. A script keeps its case, as xZkeys shows, but only behind a
// capital Z.
TEST(SwitchParse, EachArgumentReturnsItsErrorAndTheUpperCasedArgument) {
    const std::string longLog = "/L" + std::string(300, 'a');
    struct {
        std::string arg;
        SwitchError want;
        std::string wantArg;
    } cases[] = {
        {"-tu", SwitchError::kNone, "-TU"},
        {"/O8", SwitchError::kClockSource, "/O8"},
        {"/m", SwitchError::kLiMode, "/M"},
        {"/dx", SwitchError::kDirection, "/DX"},
        {"/T", SwitchError::kUnknown, "/T"},
        {"/?", SwitchError::kUnknown, "/?"},
        {"x", SwitchError::kUnknown, "X"},
        {"", SwitchError::kUnknown, ""},
        {"/zscript.txt", SwitchError::kUnknown, "/ZSCRIPT.TXT"},
        {"xZkeys", SwitchError::kNone, "xZkeys"},
#if defined(_WIN32)
        {longLog, SwitchError::kLogTooLong, "/L" + std::string(300, 'A')},
#else
        // File names are case-sensitive: only the switch letter is upper-cased.
        {longLog, SwitchError::kLogTooLong, longLog},
#endif
    };
    for (auto& c : cases) {
        DemoOptions options;
        DemoSetDefaultOptions(&options);
        std::vector<char> arg(c.arg.begin(), c.arg.end());
        arg.push_back('\0');
        EXPECT_EQ(c.want, DemoParseSwitch(&options, arg.data())) << c.arg;
        EXPECT_EQ(c.wantArg, std::string(arg.data())) << c.arg;
        // A refused path must not be copied in part: after the 300-character one the default name
        // still stands.
        EXPECT_STREQ("VornBurstEx.log", options.szLogFile) << c.arg;
    }
}

TEST(SwitchParse, ScriptPointsIntoItsArgumentAndSwitchesCombine) {
    DemoOptions options;
    DemoSetDefaultOptions(&options);
    char szScript[] = "/Zq\\r";
    char szTu[] = "/tu";
    char szDt[] = "/DT";
    char szDr[] = "-dr";
    for (char* pszArg : {szScript, szTu, szDt, szDr}) EXPECT_EQ(SwitchError::kNone, DemoParseSwitch(&options, pszArg));
    // The script is not copied; the pointer skips the two switch characters, so the argument has
    // to outlive the options.
    EXPECT_EQ(szScript + 2, options.pszInputScript);
    EXPECT_EQ(89, options.nBoardType);
    EXPECT_EQ(1, options.bDisableBurstTx);
    EXPECT_EQ(1, options.bDisableBurstRx);
}

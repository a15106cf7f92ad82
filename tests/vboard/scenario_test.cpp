// Virtual board scenarios: the parser, loading at connect, scenario results and call counts.
// SPDX-License-Identifier: MIT
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include "support/e2e.h"
#include "support/portable.h"
#include "vboard/board_fixture.h"

namespace {

TEST(ScenarioParser, AcceptsEveryDirectiveInItsForms) {
    const char* kLines[] = {
        "",
        "   # only a comment",
        "result ZemDrvCreateEvent 0x80000006 1",
        "result ZemDrvConnectLib 11",
        "result ZemBurstReadDataEx -2147483646 3-5   # trailing comment",
        "layer1 7 2",
        "layer1 0 -1",
        "attr li3 17 0x226",
        "attr controller 12 \"CPLD A\\nCPLD B\\n\"",
        "attr controller 9 SN-42",
        "attr burst 37 0xFFFFFFF0",
        "attr burst 10 32",
        "attr quad 39 1",
        "event 100 17 3 0 0x103 0 0",
        "event 0 43 0 0 9 1 -5 10000",
        "rx 1 length 1000",
        "rx 2 frameref 0x123456789",
        "rx 3 flip 5 0x80",
        "rx 4 lose 10",
        "tx 1 accept 0",
        "loop off",
        "clock fast",
        "clock strict",
        "time 132000000000000000",
        "time 0 frozen",
        "\tresult\tZemDrvReset\t0\t010\r",
    };
    for (const char* pszLine : kLines) {
        std::string szError;
        EXPECT_TRUE(VbParseScenarioText(pszLine, std::strlen(pszLine), &szError)) << pszLine << ": " << szError;
    }
}

TEST(ScenarioParser, RefusesBadLinesNamingLineAndReason) {
    struct { const char* pszText; const char* pszError; } cases[] = {
        {"frobnicate 1", "line 1: unknown directive 'frobnicate'"},
        {"\n\nresult ZemDrvFoo 1", "line 3: unknown call 'ZemDrvFoo'"},
        {"result ZemDrvReset", "line 1: usage: result CALL CODE [N[-M]]"},
        {"result ZemDrvReset 1 2 3", "line 1: usage: result CALL CODE [N[-M]]"},
        {"result ZemDrvReset zero", "line 1: 'zero' is not a number"},
        {"result ZemDrvReset 0x100000000", "line 1: '0x100000000' is out of range"},
        {"result ZemDrvReset 1 0", "line 1: '0' is out of range"},
        {"result ZemDrvReset 1 5-3", "line 1: '3' is out of range"},
        {"result ZemDrvReset 1 08", "line 1: '08' is not a number"},
        {"layer1 8 1", "line 1: line interface 8 does not exist (0-7)"},
        {"attr li8 17 500", "line 1: unknown device 'li8' (library, controller, quad, li0-li7, burst)"},
        {"attr li0 18 1", "line 1: the device has no attribute 18"},
        {"attr li0 17 1550", "line 1: value 1550 is out of range for attribute 17"},
        {"attr burst 10 0", "line 1: value 0 is out of range for attribute 10"},
        {"attr burst 66 2", "line 1: value 2 is out of range for attribute 66"},
        {"attr burst 13 many", "line 1: 'many' is not a number"},
        {"attr controller 9 \"open", "line 1: text without its closing quote"},
        {"event 1 2 3 4 5 6", "line 1: usage: event MS TYPE INDEX OBJECT CODE SOURCE DATA [COUNT]"},
        {"event 1 2 3 4 5 6 7 0", "line 1: '0' is out of range"},
        {"event -1 2 3 4 5 6 7", "line 1: '-1' is out of range"},
        {"rx 0 length 10", "line 1: '0' is out of range"},
        {"rx 1 size 10",
         "line 1: usage: rx N length BYTES | rx N frameref ID | rx N flip OFFSET MASK | rx N lose FRAMES | "
         "rx N count ATTRIBUTE ADD | rx N swap A B | rx N rotate K | rx N ones FRAMES [LI]"},
        {"rx 1 flip 5 0x100", "line 1: mask 0x100 does not fit a byte"},
        {"rx 1 count 37 5", "line 1: attribute 37 is no DMA counter of the Burst device"},
        {"rx 1 count 63 5", "line 1: attribute 63 is no DMA counter of the Burst device"},
        {"rx 1 count 20", "line 1: usage: rx N length BYTES | rx N frameref ID | rx N flip OFFSET MASK | rx N lose FRAMES | "
                          "rx N count ATTRIBUTE ADD | rx N swap A B | rx N rotate K | rx N ones FRAMES [LI]"},
        {"rx 1 swap 3 256", "line 1: frame positions are 0-255"},
        {"rx 1 ones 0", "line 1: '0' is out of range"},
        {"rx 1 ones 10 8", "line 1: line interfaces are 0-7"},
        {"tx 1 take 10", "line 1: usage: tx N accept BYTES"},
        {"loop maybe", "line 1: usage: loop off | loop on"},
        {"clock slow", "line 1: usage: clock fast | clock real"},
        {"time 5 thawed", "line 1: usage: time START [frozen]"},
        {"\"result\" ZemDrvReset 0", "line 1: unknown directive 'result'"},
    };
    for (auto& c : cases) {
        std::string szError;
        EXPECT_FALSE(VbParseScenarioText(c.pszText, std::strlen(c.pszText), &szError)) << c.pszText;
        EXPECT_EQ(c.pszError, szError) << c.pszText;
    }
}

TEST(ScenarioParser, TakesABufferWithoutTerminatorAndEmbeddedZeros) {
    const char text[] = {'l', 'o', 'o', 'p', ' ', 'o', 'f', 'f', '\n', 'x', '\0', 'y'};
    std::string szError;
    EXPECT_TRUE(VbParseScenarioText(text, 8, &szError));
    EXPECT_FALSE(VbParseScenarioText(text, sizeof(text), &szError));
    EXPECT_EQ(0u, szError.find("line 2: unknown directive"));
}

class ScenarioTest : public VboardTest {
protected:
    void TearDown() override {
        TestSetEnv("ZEMSIM_SCENARIO", "");
        TestSetEnv("ZEMSIM_CALLS", "");
        VboardTest::TearDown();
    }
};

TEST_F(ScenarioTest, BadFileLinePrintsOneLineAndConnectAppliesNothing) {
    const std::string szDir = MakeTempDir();
    const std::string szPath = szDir + "/bad.scn";
    WriteFileText(szPath, "attr library 12 0\n# fine so far\nlayer1 9 1\n");
    TestSetEnv("ZEMSIM_SCENARIO", szPath.c_str());
    VbTestReset(nullptr);
    int32_t bStatic = 0;
    testing::internal::CaptureStderr();
    EXPECT_EQ(0, ZemDrvGetAttributeValueBool(ZEM_LIBRARY_HANDLE, 12, &bStatic));
    EXPECT_EQ(kScenarioRejected, ZemDrvConnectLib());
    const std::string szErr = testing::internal::GetCapturedStderr();
    std::string szWant = "vboard: scenario ";
    szWant.append(szPath).append(" line 3: line interface 9 does not exist (0-7)\n");
    EXPECT_EQ(szWant, szErr);
    EXPECT_EQ(1, bStatic);
    ZEM_HANDLE hEvent = 0;
    EXPECT_EQ(kNotConnected, ZemDrvCreateEvent(&hEvent));
}

TEST_F(ScenarioTest, UnreadableFileFailsConnectWithLineZero) {
    TestSetEnv("ZEMSIM_SCENARIO", "/nonexistent/dir/x.scn");
    VbTestReset(nullptr);
    testing::internal::CaptureStderr();
    EXPECT_EQ(kScenarioRejected, ZemDrvConnectLib());
    const std::string szErr = testing::internal::GetCapturedStderr();
    EXPECT_EQ(0u, szErr.find("vboard: scenario /nonexistent/dir/x.scn line 0: cannot read the file"));
    EXPECT_EQ(1u, CountOccurrences(szErr, "\n"));
}

TEST_F(ScenarioTest, ResultCountsCallsPerNameFromOne) {
    OpenTestBoard("result ZemDrvCreateEvent 0x80000006 2\n"
                  "result ZemDrvGetAttributeValueUint32 0x80000002 2-3\n");
    ZEM_HANDLE hEvent = 99;
    EXPECT_EQ(kNoSignalEvent, ZemDrvCreateEvent(&hEvent));  // the fixture made the first
    EXPECT_EQ(99, hEvent);
    EXPECT_EQ(0, ZemDrvCreateEvent(&hEvent));
    EXPECT_NE(99, hEvent);
    ZEM_HANDLE hQueue = 0;
    EXPECT_EQ(0, ZemDrvCreateEventQueue(4, 0, &hQueue));
    uint32_t anValues[4] = {7, 7, 7, 7};
    ZEM_RESULT anResults[4];
    for (int i = 0; i < 4; ++i) anResults[i] = ZemDrvGetAttributeValueUint32(ZEM_LIBRARY_HANDLE, 12, &anValues[i]);
    EXPECT_EQ(0, anResults[0]);
    EXPECT_EQ(kInvalidParameter, anResults[1]);
    EXPECT_EQ(kInvalidParameter, anResults[2]);
    EXPECT_EQ(0, anResults[3]);
    EXPECT_EQ(1u, anValues[0]);
    EXPECT_EQ(7u, anValues[1]);  // a failing call writes nothing
    EXPECT_EQ(7u, anValues[2]);
    EXPECT_EQ(1u, anValues[3]);
    EXPECT_EQ(4u, VbTestCallCount("ZemDrvGetAttributeValueUint32"));
}

TEST_F(ScenarioTest, NonNegativeResultStillDoesTheWork) {
    VbTestReset("result ZemDrvConnectLib 11 1\nresult ZemDrvCreateEvent 17\n");
    EXPECT_EQ(11, ZemDrvConnectLib());
    ZEM_HANDLE hEvent = 0;
    EXPECT_EQ(17, ZemDrvCreateEvent(&hEvent));
    EXPECT_GT(hEvent, 0);
    EXPECT_EQ(0, ZemDrvReleaseLib());
}

TEST_F(ScenarioTest, CallCountsFileListsEveryCalledNameAtRelease) {
    const std::string szPath = MakeTempDir() + "/calls.txt";
    TestSetEnv("ZEMSIM_CALLS", szPath.c_str());
    VbTestReset("");
    int32_t bStatic = 0;
    ZemDrvGetAttributeValueBool(ZEM_LIBRARY_HANDLE, 12, &bStatic);
    ASSERT_EQ(0, ZemDrvConnectLib());
    ZEM_HANDLE hEvent = 0;
    ZemDrvCreateEvent(&hEvent);
    ZemDrvCreateEvent(&hEvent);
    ASSERT_EQ(0, ZemDrvReleaseLib());
    EXPECT_EQ("ZemDrvConnectLib 1\nZemDrvReleaseLib 1\nZemDrvGetAttributeValueBool 1\nZemDrvCreateEvent 2\n",
              ReadFileText(szPath));
}

}  // namespace

// Burst commands that prompt: the fixed value, the send file dialogue and the receive file dialogue.
// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <climits>
#include <string>
#include "burst/receiver.h"
#include "burst/sender.h"
#include "burst/burst_fixture.h"

namespace {

using SenderPrompts = BurstRecordsTest;
using ReceiverPrompts = BurstRecordsTest;

TEST_F(SenderPrompts, FixedValueAnswerIsReadUnsigned) {
    struct { const char* pszAnswer; const char* pszWant; } cases[] = {
        {"0xFFFFFFFF\n", "FF FF FF FF "}, {"0x80000000\n", "00 00 00 80 "}, {"-1\n", "FF FF FF FF "},
        {"0x12345678\n", "78 56 34 12 "}, {"0x123456789\n", "FF FF FF FF "}, {"\n", "00 00 00 00 "},
        {"zz\n", "00 00 00 00 "}, {"4294967295\n", "FF FF FF FF "}, {"010\n", "08 00 00 00 "},
    };
    for (auto& c : cases) {
        Answer(c.pszAnswer);
        const std::string out = Capture([] { DemoCmdSenderFixed('P'); });
        EXPECT_NE(std::string::npos, out.find("Enter fixed value (ie 0x12345678) : ")) << c.pszAnswer;
        EXPECT_NE(std::string::npos, out.find("BurstSender[0]. Continously send static values\n")) << c.pszAnswer;
        BurstSenderState& record = g_BurstSender[0];
        EXPECT_EQ(c.pszWant, Bytes(record.sendBuf, 4)) << c.pszAnswer;
        EXPECT_EQ(c.pszWant, Bytes(&record.sendBuf[32764], 4)) << c.pszAnswer;
        EXPECT_EQ(32768, record.cbSend);
        EXPECT_EQ(1, record.bRunning.load());
        ResetBurstRecords();
    }
}

TEST_F(SenderPrompts, FixedValueWhileRunningStillAsksAndKeepsTheBuffer) {
    BurstSenderState& record = g_BurstSender[0];
    record.bRunning.store(1);
    std::memset(record.sendBuf, 0x11, sizeof(record.sendBuf));
    Answer("0x12345678\n");
    const std::string out = Capture([] { DemoCmdSenderFixed('P'); });
    EXPECT_NE(std::string::npos, out.find("Enter fixed value (ie 0x12345678) : "));
    EXPECT_NE(std::string::npos, out.find("Burst Sender[0] already running.\n"));
    EXPECT_EQ(std::string::npos, out.find("Continously"));
    EXPECT_EQ("11 11 11 11 ", Bytes(record.sendBuf, 4));
}

TEST_F(SenderPrompts, FileDialogueAsksLiAndTsWithDefaultsAndComputesTheIndex) {
    const std::string path = MakeFile("0123456789");
    BurstSenderState& record = g_BurstSender[0];
    struct { std::string keys; const char* pszPrompts; const char* pszLine; int32_t nWantIndex; } cases[] = {
        {path + "\nn\n\n", "BurstSender. Please enter Li (0-3) [0]: ",
         "Sending from Li0 TS1 (which is index 8 in the 256-byte frame)\n", 8},
        {path + "\nn2\n0x1f\n", "BurstSender. Please enter TS (1-31) [1]: ",
         "Sending from Li2 TS31 (which is index 250 in the 256-byte frame)\n", 250},
        {path + "\nx\n\n", "BurstSender. Please enter Li (0-3) [2]: ",
         "Sending from Li2 TS31 (which is index 250 in the 256-byte frame)\n", 250},
        {path + "\nn-9\n0\n", "BurstSender. Please enter TS (1-31) [31]: ",
         "Sending from Li-9 TS0 (which is index -9 in the 256-byte frame)\n", -9},
        {path + "\nn\n0x7FFFFFFF\n", "BurstSender. Please enter Li (0-3) [-9]: ",
         "Sending from Li-9 TS2147483647 (which is index 2147483647 in the 256-byte frame)\n", INT32_MAX},
        {path + "\ny", "", "Sending from all timeslots (256 bytes per frame)\n", -1},
        {path + "\nY", "", "Sending from all timeslots (256 bytes per frame)\n", -1},
    };
    for (auto& c : cases) {
        Answer(c.keys.c_str());
        const std::string out = Capture([] { DemoCmdSenderFile('S'); });
        EXPECT_NE(std::string::npos, out.find("BurstSender. Please enter file to send: ")) << c.keys;
        EXPECT_NE(std::string::npos,
                  out.find("Do you want to send from all timeslots ('y') or just one TS from one Li (n)? \n"));
        EXPECT_NE(std::string::npos, out.find(c.pszPrompts)) << c.keys << "\n" << out;
        EXPECT_NE(std::string::npos, out.find(c.pszLine)) << c.keys << "\n" << out;
        EXPECT_EQ(c.nWantIndex, record.nSingleTs) << c.keys;
        EXPECT_NE(nullptr, record.file.pFile);
        EXPECT_EQ(1, record.bRunning.load());
        EXPECT_EQ(1, record.bVerbose.load());
        EXPECT_EQ("Burst Sender[0] already running.\n", Capture([] { DemoCmdSenderFile('S'); }));
        EXPECT_EQ("mBurstSender[0]: Closing file\n", Capture([] { DemoSenderAbort(); }));
        EXPECT_EQ(nullptr, record.file.pFile);
        EXPECT_EQ(0, record.bRunning.load());
    }
    std::remove(path.c_str());
}

TEST_F(SenderPrompts, FileDialogueRefusesAnEmptyNameAndAMissingFile) {
    Answer("\n");
    std::string out = Capture([] { DemoCmdSenderFile('S'); });
    EXPECT_NE(std::string::npos, out.find("File name not entered. Operation aborted\n"));
    Answer("/nonexistent/dir/file.bin\n");
    out = Capture([] { DemoCmdSenderFile('S'); });
    EXPECT_NE(std::string::npos, out.find("Error: Could not open file /nonexistent/dir/file.bin \n"));
    EXPECT_EQ(0, g_BurstSender[0].bRunning.load());
    EXPECT_EQ(nullptr, g_BurstSender[0].file.pFile);
}

TEST_F(ReceiverPrompts, StartStopAndFileCommands) {
    BurstReceiverState& record = g_BurstReceiver[0];
    EXPECT_EQ("", Capture([] { DemoCmdReceiverStart('r'); }));
    EXPECT_EQ(1, record.bRunning.load());
    EXPECT_EQ("Burst Receiver[0] already running.\n", Capture([] { DemoCmdReceiverStart('r'); }));

    const std::string path = MakeFile("old contents");
    Answer((path + "\n17\n").c_str());
    std::string out = Capture([] { DemoCmdReceiverFile('R'); });
    EXPECT_NE(std::string::npos, out.find("BurstReceiver[0]. Please enter file to receive: "));
    EXPECT_NE(std::string::npos,
              out.find("BurstReceiver[0]. Please enter single TS[0-255] to receive to file (-1=All) [-1]: "));
    EXPECT_EQ(17, record.nSingleTs);
    EXPECT_EQ(17, g_nRecvTsDefault);
    ASSERT_NE(nullptr, record.pFile);
    EXPECT_EQ(1, record.bRunning.load());
    EXPECT_EQ("Burst Receiver[0] Thread already running.\n", Capture([] { DemoCmdReceiverFile('R'); }));

    EXPECT_EQ("DemoBurstReceiver[0]: Closing file\n", Capture([] { DemoCmdReceiverStart('r'); }));
    EXPECT_EQ(nullptr, record.pFile);
    EXPECT_EQ(1, record.bRunning.load());
    EXPECT_EQ("Burst Receiver[0] already running.\n", Capture([] { DemoCmdReceiverStart('r'); }));
    EXPECT_EQ("", ReadFileBytes(path));   // created empty

    // An empty answer keeps the timeslot given last.
    Answer((path + "\n\n").c_str());
    out = Capture([] { DemoCmdReceiverFile('R'); });
    EXPECT_NE(std::string::npos, out.find("(-1=All) [17]: "));
    EXPECT_EQ(17, record.nSingleTs);
    EXPECT_EQ("DemoBurstReceiver[0]: Closing file\n", Capture([] { DemoCmdAbort('a'); }));
    EXPECT_EQ(0, record.bRunning.load());
    EXPECT_EQ(nullptr, record.pFile);
    EXPECT_EQ("", Capture([] { DemoCmdAbort('a'); }));
    std::remove(path.c_str());
}

TEST_F(ReceiverPrompts, FileCommandRefusalsLeaveTheReceiverAsItWas) {
    BurstReceiverState& record = g_BurstReceiver[0];
    Answer("\n");
    EXPECT_NE(std::string::npos,
              Capture([] { DemoCmdReceiverFile('R'); }).find("File name not entered. Operation aborted\n"));
    Answer("/nonexistent/dir/rx.bin\n");
    EXPECT_NE(std::string::npos,
              Capture([] { DemoCmdReceiverFile('R'); }).find("Error: Could not open file /nonexistent/dir/rx.bin \n"));
    EXPECT_EQ(0, record.bRunning.load());
    EXPECT_EQ(nullptr, record.pFile);
    EXPECT_EQ(-1, g_nRecvTsDefault);
}

}  // namespace

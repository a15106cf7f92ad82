// Virtual board: result codes and texts, library attributes, connect and release, driver time.
// SPDX-License-Identifier: MIT
#include <cstring>
#include "vboard/board_fixture.h"

namespace {

// Reduces a result code to a status. A low byte above 29 is returned alone; otherwise the top bit
// is kept with it. So 0x80000005 stays whole, while 0x8000001F has the low byte 31 and becomes
// just 0x1F, losing its failure bit. A board failure code therefore needs a low byte of at most 29
// and no bits set between that byte and the top bit.
uint32_t StatusOf(ZEM_RESULT nCode) {
    const uint32_t n = static_cast<uint32_t>(nCode);
    return (n & 0xFF) > 29 ? (n & 0xFF) : (n & 0x800000FFu);
}

using LibraryTest = VboardTest;

TEST_F(LibraryTest, EveryBoardCodeHasATextAndUnknownCodesFail) {
    VbTestReset("");
    struct { ZEM_RESULT nCode; const char* pszText; } cases[] = {
        {0, "Success"},
        {11, "Cannot connect to the driver"},
        {17, "Driver and library revisions do not match"},
        {kQueueEmpty, "Event queue is empty"},
        {kInvalidHandle, "Invalid handle"},
        {kInvalidParameter, "Invalid parameter"},
        {kNotSupported, "Not supported by this object"},
        {kWrongState, "Object is in the wrong state"},
        {kQueueFull, "Event queue is full"},
        {kNoSignalEvent, "No signalling event: poll the queue"},
        {kTimeout, "Timeout"},
        {kNotConnected, "Library not connected"},
        {kBufferTooSmall, "Buffer too small"},
        {kNoSuchDevice, "No such device"},
        {kScenarioRejected, "Virtual board scenario rejected"},
    };
    for (auto& c : cases) {
        char szText[256] = "";
        EXPECT_EQ(0, ZemDrvResultCode2String(0, c.nCode, sizeof(szText), szText)) << c.nCode;
        EXPECT_STREQ(c.pszText, szText) << c.nCode;
        // Failures are negative and keep their whole code as status; the program shows that status.
        if (c.nCode < 0) {
            // This fails for a new failure code whose low byte is above 29 or which uses bits 8 to
            // 30, since StatusOf would then change it.
            EXPECT_EQ(static_cast<uint32_t>(c.nCode), StatusOf(c.nCode)) << c.pszText;
        }
    }
    char szText[256] = "untouched";
    for (ZEM_RESULT nUnknown : {1, 0x1E, static_cast<ZEM_RESULT>(0x8000001Fu), static_cast<ZEM_RESULT>(0x80010001u)}) {
        EXPECT_LT(ZemDrvResultCode2String(0, nUnknown, sizeof(szText), szText), 0) << nUnknown;
    }
    // None of the failed lookups may write to the buffer, not even an empty text.
    EXPECT_STREQ("untouched", szText);
}

TEST_F(LibraryTest, QueueEmptyIsNotAFailureButHasAStatus) {
    // Testing a result for less than 0 does not catch an empty queue, so a read loop has to
    // compare with kQueueEmpty or with 0. Its status is still nonzero and so differs from success.
    EXPECT_GE(kQueueEmpty, 0);
    EXPECT_NE(0u, StatusOf(kQueueEmpty));
}

TEST_F(LibraryTest, TextThatDoesNotFitIsNotWrittenAtAll) {
    VbTestReset("");
    // The array holds seven characters and the terminating zero. "Invalid handle" needs 15 bytes
    // and "Loss of frame alignment" needs 24, so neither fits, and a shortened copy would show up
    // as a changed text.
    char szText[8] = "xxxxxxx";
    EXPECT_EQ(kBufferTooSmall, ZemDrvResultCode2String(0, kInvalidHandle, sizeof(szText), szText));
    EXPECT_STREQ("xxxxxxx", szText);
    EXPECT_EQ(kBufferTooSmall, ZemDrvEventCode2String(0, kVbEventLossOfFrame, sizeof(szText), szText));
    EXPECT_STREQ("xxxxxxx", szText);
}

TEST_F(LibraryTest, EventTextsCoverTheBoardsOwnEventsOnly) {
    VbTestReset("");
    struct { int32_t nCode; const char* pszText; } cases[] = {
        {kVbEventLossOfFrame, "Loss of frame alignment"},
        {kVbEventFrameRegained, "Frame alignment regained"},
        {kVbEventLossOfSignal, "Loss of signal"},
        {kVbEventAisCleared, "Alarm indication signal cleared"},
        {kVbEventBurstRx, "Burst receive data ready"},
        {kVbEventBurstTx, "Burst transmit data needed"},
    };
    for (auto& c : cases) {
        char szText[256] = "";
        // The lookup does not depend on its first argument: 0x1234 was never opened, and the
        // library is not even connected.
        EXPECT_EQ(0, ZemDrvEventCode2String(0x1234, c.nCode, sizeof(szText), szText)) << c.nCode;
        EXPECT_STREQ(c.pszText, szText);
    }
    char szText[256];
    for (int32_t nUnknown : {0, 1, 6, 0x100, 0x10B, -1}) {
        EXPECT_LT(ZemDrvEventCode2String(0, nUnknown, sizeof(szText), szText), 0) << nUnknown;
    }
}

TEST_F(LibraryTest, LibraryAttributesWorkBeforeConnecting) {
    VbTestReset("");
    char szVersion[255];
    char szFile[64];
    int32_t bStatic = 0;
    // The library handle answers these reads without a connection, so a program can show the
    // version before it connects or after connecting has failed.
    ASSERT_EQ(0, ZemDrvGetAttributeValueSz(ZEM_LIBRARY_HANDLE, 9, szVersion, sizeof(szVersion)));
    EXPECT_NE(nullptr, std::strstr(szVersion, "virtual board"));
    ASSERT_EQ(0, ZemDrvGetAttributeValueSz(ZEM_LIBRARY_HANDLE, 11, szFile, sizeof(szFile)));
    EXPECT_GT(std::strlen(szFile), 0u);
    ASSERT_EQ(0, ZemDrvGetAttributeValueBool(ZEM_LIBRARY_HANDLE, 12, &bStatic));
    EXPECT_EQ(1, bStatic);
    // Everything else needs the connection.
    ZEM_HANDLE hEvent = 77;
    EXPECT_EQ(kNotConnected, ZemDrvCreateEvent(&hEvent));
    // The value 77 shows that the refused call did not store a handle.
    EXPECT_EQ(77, hEvent);
}

TEST_F(LibraryTest, ScenarioSetsLibraryAttributesSeenBeforeConnect) {
    // In the scenario a quote inside a quoted text is written as \", which takes \\\" in this
    // literal. Attribute 12 is set to 0 because it reads 1 by default, so the change can be seen.
    VbTestReset("attr library 12 0\nattr library 9 \"Custom \\\"lib\\\" 2.0\"\n");
    int32_t bStatic = 1;
    char szVersion[64];
    EXPECT_EQ(0, ZemDrvGetAttributeValueBool(ZEM_LIBRARY_HANDLE, 12, &bStatic));
    EXPECT_EQ(0, bStatic);
    EXPECT_EQ(0, ZemDrvGetAttributeValueSz(ZEM_LIBRARY_HANDLE, 9, szVersion, sizeof(szVersion)));
    EXPECT_STREQ("Custom \"lib\" 2.0", szVersion);
}

TEST_F(LibraryTest, AfterReleaseEveryBoardCallFailsAndTextsStillWork) {
    TestBoard t = OpenTestBoard("");
    ASSERT_EQ(0, ZemDrvReleaseLib());
    uint32_t nValue = 5;
    // The handle was valid until the release, but the missing connection is reported first, and
    // nValue keeps its 5.
    EXPECT_EQ(kNotConnected, ZemDrvGetAttributeValueUint32(t.hBurst, 10, &nValue));
    EXPECT_EQ(5u, nValue);
    EXPECT_EQ(kNotConnected, ZemDrvEnable(t.hQueue, 0, 5000));
    EXPECT_EQ(kNotConnected, ZemDrvWaitForSingleEvent(t.hEvent, 10));
    // Releases are not counted or ignored: a second one fails like any other call that needs the
    // connection.
    EXPECT_EQ(kNotConnected, ZemDrvReleaseLib());
    char szText[256];
    EXPECT_EQ(0, ZemDrvResultCode2String(0, kNotConnected, sizeof(szText), szText));
    EXPECT_STREQ("Library not connected", szText);
    uint64_t nTime = 0;
    EXPECT_EQ(0, ZemDrvGetCurrentTime(&nTime));
    // A new connection starts a new session: the old handles stay invalid.
    ASSERT_EQ(0, ZemDrvConnectLib());
    EXPECT_EQ(kInvalidHandle, ZemDrvEnable(t.hQueue, 0, 5000));
    ZEM_HANDLE hEvent = 0;
    EXPECT_EQ(0, ZemDrvCreateEvent(&hEvent));
    // Handle numbers go on rising across connections. If they started over, an old handle such as
    // t.hQueue could name a new object and the call above would not be refused.
    EXPECT_GT(hEvent, t.hBurst);
}

TEST_F(LibraryTest, DriverTimeIsTheWallClockSince1601) {
    VbTestReset("");
    // Builds the expected time from the system clock, which counts from 1970. Microseconds times
    // 10 give units of 100 ns, and the constant is the 11644473600 seconds between 1601 and 1970
    // in the same units.
    const auto wallClock = [] {
        const auto now = std::chrono::system_clock::now().time_since_epoch();
        return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(now).count()) * 10 +
               116444736000000000ull;
    };
    const uint64_t nBefore = wallClock();
    uint64_t nTime = 0;
    ASSERT_EQ(0, ZemDrvGetCurrentTime(&nTime));
    const uint64_t nAfter = wallClock();
    // Cutting to whole microseconds can only lower nBefore, so this side needs no allowance.
    EXPECT_LE(nBefore, nTime);
    EXPECT_LE(nTime, nAfter + 10);  // the microsecond clock above drops up to 9 units
}

TEST_F(LibraryTest, ScenarioTimeStartsAtItsValueAndCanBeFrozen) {
    VbTestReset("time 0x01D0000000000000 frozen\n");
    uint64_t nFirst = 0, nSecond = 0;
    ASSERT_EQ(0, ZemDrvGetCurrentTime(&nFirst));
    // The pause gives a running clock time to move on; without it, two equal readings would prove
    // little about the freeze.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_EQ(0, ZemDrvGetCurrentTime(&nSecond));
    EXPECT_EQ(0x01D0000000000000ull, nFirst);
    EXPECT_EQ(nFirst, nSecond);

    VbTestReset("time 1000");
    ASSERT_EQ(0, ZemDrvGetCurrentTime(&nFirst));
    // Without the word frozen the clock runs on from its start value, so the test polls until a
    // reading exceeds the first.
    ASSERT_TRUE(WaitFor(1000, [&] { return ZemDrvGetCurrentTime(&nSecond) == 0 && nSecond > nFirst; }));
    EXPECT_GE(nFirst, 1000u);
    // The first reading may be a little past 1000, since time passes between the reset and the
    // call. The allowance of 10000000 units of 100 ns is one second.
    EXPECT_LT(nFirst, 1000u + 10000000u);
}

}  // namespace

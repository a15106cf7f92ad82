// Virtual board devices: opening, identity, line interfaces, clocks, registers and diagnostics.
// SPDX-License-Identifier: MIT
#include <cstring>
#include <vector>
#include "vboard/board_fixture.h"

namespace {

using DevicesTest = VboardTest;

// OpenTestBoard has already opened the devices of the board, so asking for one of them again must
// give kWrongState, while a type or index that does not exist under the given parent gives
// kNoSuchDevice. Type 17 shows both under the quad: index 3 is open already, and index 8 is one
// past the eight line interfaces.
TEST_F(DevicesTest, OpensOnlyTheDevicesOfTheBoardType) {
    TestBoard t = OpenTestBoard("");
    ZEM_HANDLE h = 0;
    struct { ZEM_HANDLE hParent; uint32_t nType; uint32_t nIndex; ZEM_RESULT nWant; } cases[] = {
        {0, 89, 0, kWrongState},                 // one controller
        {t.hController, 28, 0, kWrongState},     // already open
        {t.hQuad, 17, 3, kWrongState},
        {t.hController, 43, 0, kWrongState},
        {t.hController, 28, 1, kNoSuchDevice},
        {t.hQuad, 17, 8, kNoSuchDevice},
        {t.hController, 17, 0, kNoSuchDevice},   // a line interface sits under the quad
        {t.hLi[0], 17, 0, kNoSuchDevice},
        {t.hQuad, 43, 0, kNoSuchDevice},
        {t.hController, 44, 0, kNoSuchDevice},
        {t.hBurst + 50, 17, 0, kInvalidHandle},
        {t.hController, 99, 0, kNoSuchDevice},
    };
    for (auto& c : cases) {
        EXPECT_EQ(c.nWant, ZemDrvOpenPhysicalDevice(c.hParent, c.nType, c.nIndex, c.nIndex, t.hQueue, &h))
            << c.nType << " " << c.nIndex;
    }
    // Every refused open above was given h, so the 0 shows that a failed call leaves the caller's
    // handle alone.
    EXPECT_EQ(0, h);
    // Handles are distinct small positive numbers.
    std::vector<ZEM_HANDLE> handles = {t.hEvent, t.hQueue, t.hController, t.hQuad, t.hBurst};
    handles.insert(handles.end(), t.hLi, t.hLi + 8);
    for (size_t i = 0; i < handles.size(); ++i) {
        EXPECT_GT(handles[i], 0);
        for (size_t j = i + 1; j < handles.size(); ++j) EXPECT_NE(handles[i], handles[j]);
    }
}

TEST_F(DevicesTest, BoardType90HasControllerAndBurstOnly) {
    TestBoard t = OpenTestBoard("", 90);
    EXPECT_GT(t.hBurst, 0);
    ZEM_HANDLE h = 0;
    // On the default board type the same request gives kWrongState, because the device is there
    // and open. Here it has to be reported as absent.
    EXPECT_EQ(kNoSuchDevice, ZemDrvOpenPhysicalDevice(t.hController, 28, 0, 0, t.hQueue, &h));
    // After the reset the library is connected anew and no device is opened. Type 89 index 0 is
    // therefore still free, and the last call below is refused for its queue handle 12345, not for
    // a device that is open already.
    VbTestReset("");
    ASSERT_EQ(0, ZemDrvConnectLib());
    EXPECT_EQ(kNoSuchDevice, ZemDrvOpenPhysicalDevice(0, 39, 0, 0, 0, &h));
    EXPECT_EQ(kNoSuchDevice, ZemDrvOpenPhysicalDevice(0, 89, 1, 1, 0, &h));
    EXPECT_EQ(kInvalidHandle, ZemDrvOpenPhysicalDevice(0, 89, 0, 0, 12345, &h));
}

TEST_F(DevicesTest, IdentityTextsHaveTheSizesTheTypeCallGives) {
    TestBoard t = OpenTestBoard("");
    for (uint32_t nAttribute : {9u, 10u, 12u}) {
        uint32_t nType = 0, cbSize = 0, nFlags = 0;
        // The reported size counts the terminating zero, so a buffer of exactly cbSize bytes is
        // enough and strlen plus one must give cbSize again.
        ASSERT_EQ(0, ZemDrvGetAttributeType(t.hController, nAttribute, &nType, &cbSize, &nFlags));
        std::vector<char> text(cbSize, 'x');
        // One byte too few refuses the whole text instead of cutting it off, and the 'x' fill
        // shows that nothing was written.
        EXPECT_EQ(kBufferTooSmall, ZemDrvGetAttributeValueSz(t.hController, nAttribute, text.data(), cbSize - 1));
        EXPECT_EQ('x', text[0]);
        ASSERT_EQ(0, ZemDrvGetAttributeValueSz(t.hController, nAttribute, text.data(), cbSize));
        EXPECT_EQ(cbSize, std::strlen(text.data()) + 1) << nAttribute;
        if (nAttribute == 12) {
            EXPECT_NE(nullptr, std::strchr(text.data(), '\n'));
            // With the terminating zero at cbSize - 1, the last character of the text is at cbSize
            // - 2. For "A\n" the size is 3 and the line feed is at index 1.
            EXPECT_EQ('\n', text[cbSize - 2]);
        }
    }
    // The variable starts at the opposite of the expected value, so the check for 0 fails if the
    // call succeeds without storing anything.
    int32_t bMonitor = 1;
    EXPECT_EQ(0, ZemDrvGetAttributeValueBool(t.hController, 39, &bMonitor));
    EXPECT_EQ(0, bMonitor);
    EXPECT_EQ(0, ZemDrvSetAttributeValueBool(t.hController, 39, 1));
    EXPECT_EQ(0, ZemDrvGetAttributeValueBool(t.hController, 39, &bMonitor));
    EXPECT_EQ(1, bMonitor);
    EXPECT_EQ(kNotSupported, ZemDrvGetAttributeValueBool(t.hController, 40, &bMonitor));
    EXPECT_EQ(kNotSupported, ZemDrvSetAttributeValueUint32(t.hBurst, 13, 5));  // counters are read only
}

TEST_F(DevicesTest, ScenarioAttributesGiveStartingValues) {
    // Two levels of escapes meet here: a plain \n ends a scenario line, while \\n reaches the
    // scenario as a backslash and an n inside the quotes, and is turned into a line feed only when
    // the attribute is read from it.
    TestBoard t = OpenTestBoard("attr controller 12 \"Line one\\nLine two\\n\"\nattr li2 17 730\nattr burst 20 77\n");
    char szCpld[64];
    ASSERT_EQ(0, ZemDrvGetAttributeValueSz(t.hController, 12, szCpld, sizeof(szCpld)));
    EXPECT_STREQ("Line one\nLine two\n", szCpld);
    uint32_t nValue = 0;
    EXPECT_EQ(0, ZemDrvGetAttributeValueUint32(t.hLi[2], 17, &nValue));
    // The scenario value goes through the same 50 mV rounding as a set call: 730 lies nearer to
    // 750 than to 700. Line interface 3 is not named in the scenario and shows the default of 500.
    EXPECT_EQ(750u, nValue);
    EXPECT_EQ(0, ZemDrvGetAttributeValueUint32(t.hLi[3], 17, &nValue));
    EXPECT_EQ(500u, nValue);
    EXPECT_EQ(77u, BurstCounter(t, 20));
}

TEST_F(DevicesTest, ClockSourcesAreTakenFromTheListOnly) {
    TestBoard t = OpenTestBoard("");
    // The range runs one step past both ends of the list, -1 and 18, and also covers the gaps at
    // 1, 2 and 4 to 9, so a simple range check in the board would not pass.
    for (int32_t nSource = -1; nSource <= 18; ++nSource) {
        const bool bValid = nSource == 0 || nSource == 3 || (nSource >= 10 && nSource <= 17);
        EXPECT_EQ(bValid ? 0 : kInvalidParameter, ZemBrdSetClocks(t.hController, 3, nSource)) << nSource;
    }
    EXPECT_EQ(kInvalidHandle, ZemBrdSetClocks(t.hBurst, 3, 0));
}

TEST_F(DevicesTest, LineConfigurationRecordsAreChecked) {
    TestBoard t = OpenTestBoard("");
    E1Config e1 = {};
    T1Config t1 = {};
    for (uint32_t nFrame = 0; nFrame <= 9; ++nFrame) {
        e1.nFrameFormatRx = e1.nFrameFormatTx = nFrame;
        t1.nFrameFormat = nFrame;
        EXPECT_EQ(nFrame <= 3 ? 0 : kInvalidParameter, ZemE1SetConfiguration(t.hLi[0], &e1)) << nFrame;
        // The conditional operator binds weaker than ||, so this reads as (nFrame <= 3 || nFrame
        // == 8) ? 0 : kInvalidParameter. Format 8 is accepted for T1 only; the E1 call above must
        // refuse it.
        EXPECT_EQ(nFrame <= 3 || nFrame == 8 ? 0 : kInvalidParameter, ZemT1SetConfiguration(t.hLi[0], &t1)) << nFrame;
    }
    // The loop leaves frame format 9 in both records, which is refused by itself. Clearing them
    // makes the line code the only bad field in the checks that follow.
    e1 = {};
    t1 = {};
    e1.nLineCodeTx = 2;
    t1.nLineCodeRx = 2;
    EXPECT_EQ(kInvalidParameter, ZemE1SetConfiguration(t.hLi[1], &e1));
    EXPECT_EQ(kInvalidParameter, ZemT1SetConfiguration(t.hLi[1], &t1));
    EXPECT_EQ(kInvalidParameter, ZemE1SetConfiguration(t.hLi[1], nullptr));
    // The record still holds the bad line code, so this result also fixes the order of the checks:
    // the handle is judged before the record.
    EXPECT_EQ(kInvalidHandle, ZemE1SetConfiguration(t.hQuad, &e1));
}

TEST_F(DevicesTest, LineSettingsTakeTheirListedValuesOnly) {
    TestBoard t = OpenTestBoard("");
    struct { ZEM_RESULT (*pfn)(ZEM_HANDLE, int32_t); int32_t nLow; int32_t nHigh; const char* pszName; } calls[] = {
        {ZemT1E1SetLiMode, 1, 2, "mode"},
        {ZemT1E1SetLineTermination, 0, 3, "termination"},
        {ZemT1E1SetMonitorMode, 0, 1, "monitor"},
        {ZemT1E1SetLineLoop, 0, 4, "loop"},
        {ZemT1E1XmitPinControl, 0, 1, "xmit pins"},
    };
    for (auto& c : calls) {
        // Each setting is tried from one below its lowest value to one above its highest. For the
        // mode that is 0, 1, 2 and 3, of which 0 and 3 must be refused.
        for (int32_t n = c.nLow - 1; n <= c.nHigh + 1; ++n) {
            const bool bValid = n >= c.nLow && n <= c.nHigh;
            EXPECT_EQ(bValid ? 0 : kInvalidParameter, c.pfn(t.hLi[4], n)) << c.pszName << " " << n;
        }
        // The value passed is a valid one, which leaves the handle as the only reason for the
        // failure.
        EXPECT_EQ(kInvalidHandle, c.pfn(t.hController, c.nLow)) << c.pszName;
    }
}

TEST_F(DevicesTest, ThresholdIsTakenIn50mVStepsWithinRange) {
    TestBoard t = OpenTestBoard("");
    // The rows depend on their order, because a refused value must leave the one set before it.
    // Values go to the nearest step with halves going up: 520 gives 500 and 525 gives 550. The
    // limit applies to the request before rounding, since 1501 would otherwise round to a valid
    // 1500. 0xFFFFFFFF guards against wrap-around: adding 25 to it in 32 bits gives 24, which
    // would round to 0 and be accepted.
    struct { uint32_t nRequest; ZEM_RESULT nResult; uint32_t nReadBack; } cases[] = {
        {500, 0, 500}, {0, 0, 0}, {24, 0, 0}, {1500, 0, 1500}, {520, 0, 500}, {525, 0, 550},
        {1499, 0, 1500}, {1501, kInvalidParameter, 1500}, {0xFFFFFFFF, kInvalidParameter, 1500},
    };
    for (auto& c : cases) {
        EXPECT_EQ(c.nResult, ZemDrvSetAttributeValueUint32(t.hLi[1], 17, c.nRequest)) << c.nRequest;
        uint32_t nValue = 0;
        EXPECT_EQ(0, ZemDrvGetAttributeValueUint32(t.hLi[1], 17, &nValue));
        EXPECT_EQ(c.nReadBack, nValue) << c.nRequest;
    }
    int32_t bAmplifier = 1;
    EXPECT_EQ(0, ZemDrvGetAttributeValueBool(t.hLi[1], 19, &bAmplifier));
    EXPECT_EQ(0, bAmplifier);
    EXPECT_EQ(0, ZemDrvSetAttributeValueBool(t.hLi[1], 19, 1));
    EXPECT_EQ(0, ZemDrvGetAttributeValueBool(t.hLi[1], 19, &bAmplifier));
    EXPECT_EQ(1, bAmplifier);
}

TEST_F(DevicesTest, Layer1IsUpForEnabledConfiguredLinesUnlessTheScenarioSays) {
    TestBoard t = OpenTestBoard("layer1 5 2\n");
    E1Config e1 = {};
    ASSERT_EQ(0, ZemE1SetConfiguration(t.hLi[0], &e1));
    ASSERT_EQ(0, ZemE1SetConfiguration(t.hLi[1], &e1));
    ASSERT_EQ(0, ZemDrvEnable(t.hLi[0], 0, 5000));
    ASSERT_EQ(0, ZemDrvEnable(t.hLi[2], 0, 5000));
    const int32_t anWant[8] = {1, 0, 0, 0, 0, 2, 0, 0};
    for (int i = 0; i < 8; ++i) {
        int32_t nStatus = -7;
        EXPECT_EQ(0, ZemT1E1GetLayer1Status(t.hLi[i], &nStatus));
        EXPECT_EQ(anWant[i], nStatus) << i;
    }
    // Disabling alone takes the line down again, although its configuration was not touched.
    ASSERT_EQ(0, ZemDrvDisable(t.hLi[0], 0, 5000));
    int32_t nStatus = -7;
    EXPECT_EQ(0, ZemT1E1GetLayer1Status(t.hLi[0], &nStatus));
    EXPECT_EQ(0, nStatus);
}

TEST_F(DevicesTest, ResynchAndResetPostLossThenRegainOnTheLinesQueue) {
    TestBoard t = OpenTestBoard("");
    ASSERT_EQ(0, ZemT1E1ForceResynch(t.hLi[6]));
    ASSERT_EQ(0, ZemDrvReset(t.hLi[2]));
    EXPECT_EQ(kInvalidHandle, ZemDrvReset(t.hBurst));
    const int32_t anCodes[4] = {kVbEventLossOfFrame, kVbEventFrameRegained, kVbEventLossOfFrame, kVbEventFrameRegained};
    const int32_t anLi[4] = {6, 6, 2, 2};
    // A wait of 0 cannot block, so the signal must have been given by the time the two calls above
    // returned.
    EXPECT_EQ(0, ZemDrvWaitForSingleEvent(t.hEvent, 0));
    for (int i = 0; i < 4; ++i) {
        EventData event = {};
        ASSERT_EQ(0, ZemDrvGetEventData(t.hQueue, &event));
        EXPECT_EQ(17u, event.deviceType);
        EXPECT_EQ(anLi[i], event.deviceIndex);
        EXPECT_EQ(anCodes[i], event.eventCode);
        EXPECT_EQ(0, event.eventData);
        EXPECT_GT(event.timeStamp, 0u);
    }
}

TEST_F(DevicesTest, RegistersKeepTheBitsThatFitWithinTheirRanges) {
    TestBoard t = OpenTestBoard("");
    EXPECT_EQ(0, ZemDrvWriteReg8(t.hQuad, 0xFF, 0x1234));
    EXPECT_EQ(0, ZemDrvWriteReg8(t.hLi[7], 0x00, 0xAB));
    // Bits that do not fit are dropped and do not make the call fail: 0x12345 is kept as 0x2345
    // here, and 0x1234 as 0x34 in the 8-bit register above.
    EXPECT_EQ(0, ZemDrvWriteReg16(t.hController, 0xFFFF, 0x12345));
    // This uses the same offset as the 16-bit write before it. The 16-bit register must still read
    // 0x2345 afterwards and not 0xBEEF, so the two widths are stored apart.
    EXPECT_EQ(0, ZemDrvWriteReg32(t.hController, 0xFFFF, 0xDEADBEEF));
    uint8_t n8 = 0;
    uint16_t n16 = 0;
    uint32_t n32 = 0;
    EXPECT_EQ(0, ZemDrvReadReg8(t.hQuad, 0xFF, &n8));
    EXPECT_EQ(0x34, n8);
    EXPECT_EQ(0, ZemDrvReadReg8(t.hLi[7], 0x00, &n8));
    EXPECT_EQ(0xAB, n8);
    EXPECT_EQ(0, ZemDrvReadReg8(t.hLi[6], 0x00, &n8));  // each line interface has its own file
    EXPECT_EQ(0, n8);
    EXPECT_EQ(0, ZemDrvReadReg16(t.hController, 0xFFFF, &n16));
    EXPECT_EQ(0x2345, n16);
    EXPECT_EQ(0, ZemDrvReadReg32(t.hController, 0xFFFF, &n32));
    EXPECT_EQ(0xDEADBEEFu, n32);

    // The patterns are put in place before the failing reads, so the checks at the end can tell
    // that none of those reads stored a value.
    n8 = 0x5A;
    n16 = 0x5A5A;
    n32 = 0x5A5A5A5A;
    // The calls run while this array is being built, in the order of the rows; the loop below only
    // compares the results they left.
    struct { ZEM_RESULT nResult; ZEM_RESULT nWant; const char* pszWhat; } cases[] = {
        {ZemDrvReadReg8(t.hQuad, 0x100, &n8), kInvalidParameter, "quad beyond 0xFF"},
        {ZemDrvWriteReg8(t.hLi[0], 0x100, 1), kInvalidParameter, "li beyond 0xFF"},
        {ZemDrvReadReg8(t.hController, 0, &n8), kNotSupported, "controller has no 8-bit registers"},
        {ZemDrvReadReg16(t.hQuad, 0, &n16), kNotSupported, "quad has no 16-bit registers"},
        {ZemDrvWriteReg32(t.hLi[0], 0, 1), kNotSupported, "li has no 32-bit registers"},
        {ZemDrvReadReg16(t.hController, 0x10000, &n16), kInvalidParameter, "controller beyond 0xFFFF"},
        {ZemDrvWriteReg32(t.hController, 0x10000, 1), kInvalidParameter, "controller beyond 0xFFFF"},
        {ZemDrvReadReg32(t.hQueue, 0, &n32), kInvalidHandle, "a queue"},
        {ZemDrvReadReg8(0, 0, &n8), kInvalidHandle, "unopened slot"},
        {ZemDrvReadReg8(ZEM_LIBRARY_HANDLE, 0, &n8), kInvalidHandle, "the library"},
    };
    for (auto& c : cases) EXPECT_EQ(c.nWant, c.nResult) << c.pszWhat;
    EXPECT_EQ(0x5A, n8);
    EXPECT_EQ(0x5A5A, n16);
    EXPECT_EQ(0x5A5A5A5Au, n32);
}

TEST_F(DevicesTest, DumpsTakeAnyCodeAndThereIsNoTss) {
    TestBoard t = OpenTestBoard("");
    for (uint32_t nCode : {100u, 101u, 0x1000u, 0xFFFF1001u}) EXPECT_EQ(0, ZemDrvDbgDump(t.hController, nCode));
    EXPECT_EQ(0, ZemDrvDbgDump(t.hBurst, 101));
    EXPECT_EQ(kInvalidHandle, ZemDrvDbgDump(t.hBurst + 100, 101));
    // Neither an invalid handle nor the open controller is accepted, as no handle here names a
    // TSS.
    EXPECT_EQ(kInvalidHandle, ZemBrdTssConstByte(-1, 0, 0, 0));
    EXPECT_EQ(kInvalidHandle, ZemBrdTssConstByte(t.hController, 0, 0, 0));
}

TEST_F(DevicesTest, PipesConnectOnceToALineInterface) {
    TestBoard t = OpenTestBoard("");
    uint8_t map[32];
    std::memset(map, 0xFF, sizeof(map));
    ZEM_HANDLE hPipe = 0;
    ASSERT_EQ(0, ZemDrvCreatePipe(2048, &hPipe));
    EXPECT_EQ(kInvalidHandle, ZemDrvConnectPipe(hPipe, 1, t.hController, -1, map, sizeof(map)));
    // The size is one more than the 32 entries a map may have; the handle and the other arguments
    // are good.
    EXPECT_EQ(kInvalidParameter, ZemDrvConnectPipe(hPipe, 1, t.hLi[0], -1, map, 33));
    EXPECT_EQ(kInvalidParameter, ZemDrvConnectPipe(hPipe, 2, t.hLi[0], -1, map, sizeof(map)));
    EXPECT_EQ(0, ZemDrvConnectPipe(hPipe, 1, t.hLi[0], -1, map, sizeof(map)));
    // The refused attempts left the pipe unconnected, so the call above could succeed. Once it
    // has, even the identical call is refused.
    EXPECT_EQ(kWrongState, ZemDrvConnectPipe(hPipe, 1, t.hLi[0], -1, map, sizeof(map)));
    EXPECT_EQ(kInvalidParameter, ZemDrvCreatePipe(0, &hPipe));
}

}  // namespace

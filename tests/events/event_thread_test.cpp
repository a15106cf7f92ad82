// Event printing: the one-in-5000 rule for Burst events of other codes.
// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <climits>
#include <string>
#include "core/output.h"
#include "events/event_thread.h"

namespace {

// Hand-built events go straight to DemoPrintEvent, and the captured standard output is compared
// with the expected lines. Whether a Burst event of another code prints depends on the global
// g_nBurstEventsSeen, so tests set it to a known value before printing such events and leave it at
// 0 for the next test.
size_t CountOf(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1)) ++n;
    return n;
}

// Fields left at zero matter too: device index 0 is what makes the line read "Burst[0]".
EventData BurstEvent(int32_t nCode) {
    EventData event = {};
    event.timeStamp = 116444736000000000ull;  // 1970-01-01 00:00:00
    event.deviceType = ZEM_DEVTYPE_BURST;
    event.eventCode = nCode;
    return event;
}

class BurstEventPrinting : public testing::Test {
protected:
    void SetUp() override { g_nBurstEventsSeen = 0; }
    void TearDown() override { g_nBurstEventsSeen = 0; }
};

TEST_F(BurstEventPrinting, FirstAndEvery5000thArePrinted) {
    const EventData event = BurstEvent(7);
    testing::internal::CaptureStdout();
    // The count before each event decides: 0 prints, 1 to 4999 do not, and the 5001st event finds
    // 5000 and prints again.
    for (int i = 0; i < 5000; ++i) DemoPrintEvent(&event);
    const std::string firstBatch = testing::internal::GetCapturedStdout();
    EXPECT_EQ(1u, CountOf(firstBatch, "Burst[0] ")) << firstBatch;
    EXPECT_EQ(0u, firstBatch.find("01-01 00:00:00.000 Burst[0] ")) << firstBatch;

    testing::internal::CaptureStdout();
    DemoPrintEvent(&event);  // the 5001st
    DemoPrintEvent(&event);
    const std::string secondBatch = testing::internal::GetCapturedStdout();
    EXPECT_EQ(1u, CountOf(secondBatch, "Burst[0] ")) << secondBatch;
    // Events that print nothing are counted as well: 5000 + 2.
    EXPECT_EQ(5002, g_nBurstEventsSeen);
}

TEST_F(BurstEventPrinting, CounterWrapsInsteadOfOverflowing) {
    const EventData event = BurstEvent(7);
    // The first event is judged at INT_MAX and moves the counter to INT_MIN, the second moves it
    // to INT_MIN + 1.
    g_nBurstEventsSeen = INT_MAX;
    testing::internal::CaptureStdout();
    DemoPrintEvent(&event);
    DemoPrintEvent(&event);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(INT_MIN + 1, g_nBurstEventsSeen);
    EXPECT_EQ("", out);  // neither INT_MAX nor INT_MIN is a multiple of 5000
}

TEST(EventPrinting, UnknownDeviceTypeNamesTheObjectInUpperCaseHex) {
    EventData event = {};
    // Time stamps count 100 ns units, so 12345678 is 1.2345678 s; the milliseconds are cut to
    // .234, not rounded to .235.
    event.timeStamp = 116444736000000000ull + 12345678ull;
    event.deviceType = 5;
    event.objectId = 0xABCDEF;
    testing::internal::CaptureStdout();
    DemoPrintEvent(&event);
    EXPECT_EQ("01-01 00:00:01.234 Event from an unknown object 0xABCDEF\n", testing::internal::GetCapturedStdout());
}

// A line printed meanwhile (here by the event watch, which runs between the text's look-up and the
// line, as another thread's line could) never lands between an event's timestamp and its text.
TEST(EventPrinting, TimestampAndTextAreOnePrint) {
    DemoSetEventWatch([](const EventData*, const char*) { DemoPrint("meanwhile\n"); });
    for (uint32_t nType : {ZEM_DEVTYPE_LI, ZEM_DEVTYPE_BURST}) {
        // Without the reset the Burst event could fall among those that are not printed.
        g_nBurstEventsSeen = 0;
        EventData event = {};
        event.timeStamp = 116444736000000000ull + 12345678ull;
        event.deviceType = nType;
        event.deviceIndex = 2;
        event.eventCode = 7;
        testing::internal::CaptureStdout();
        DemoPrintEvent(&event);
        const std::string out = testing::internal::GetCapturedStdout();
        const std::string device = nType == ZEM_DEVTYPE_LI ? "E1/T1[2] " : "Burst[2] ";
        EXPECT_EQ(0u, out.find("meanwhile\n01-01 00:00:01.234 " + device)) << out;
        // Two line ends: the watch's line and one unbroken event line.
        EXPECT_EQ(2u, CountOf(out, "\n")) << out;
    }
    // The watch is global and would otherwise print into the output of later tests.
    DemoSetEventWatch(nullptr);
    g_nBurstEventsSeen = 0;
}

}  // namespace

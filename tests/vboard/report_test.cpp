// Virtual board report at release (ZEMSIM_REPORT): the worst wait from a transmit event to the send
// that answers it.
// SPDX-License-Identifier: MIT
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include "support/portable.h"
#include "vboard/board_fixture.h"

namespace {

class ReportTest : public VboardTest {
protected:
    void TearDown() override {
        TestSetEnv("ZEMSIM_REPORT", "");
        VboardTest::TearDown();
    }
};

TEST_F(ReportTest, ReleasePrintsTheWorstTransmitEventToSendLatencyOnlyWhenAsked) {
    constexpr int kAnswerDelayMs = 30;
    struct { const char* pszReport; bool bPrinted; } cases[] = {{"1", true}, {"0", false}, {"", false}};
    for (auto& c : cases) {
        TestSetEnv("ZEMSIM_REPORT", c.pszReport);
        TestBoard t = OpenTestBoard("");
        ASSERT_EQ(0, ZemDrvEnable(t.hBurst, 0, 5000));
        ASSERT_TRUE(DrainUntil(t, 2000, [](const EventData& e) { return e.eventCode == 3; }));
        // The answer comes late on purpose: that delay is what the report measures.
        std::this_thread::sleep_for(std::chrono::milliseconds(kAnswerDelayMs));
        std::vector<uint8_t> buffer(32768, 0x5A);
        uint32_t cb = static_cast<uint32_t>(buffer.size());
        ASSERT_EQ(0, ZemBurstSendData(t.hBurst, 0, buffer.data(), &cb));
        testing::internal::CaptureStderr();
        EXPECT_EQ(0, ZemDrvReleaseLib());
        const std::string err = testing::internal::GetCapturedStderr();
        if (!c.bPrinted) {
            EXPECT_EQ("", err) << "ZEMSIM_REPORT=" << c.pszReport;
            continue;
        }
        const char* pszLabel = "vboard: worst transmit event to send latency ";
        const size_t nPos = err.find(pszLabel);
        ASSERT_NE(std::string::npos, nPos) << err;
        double dMs = 0;
        unsigned int nSends = 0;
        ASSERT_EQ(2, std::sscanf(err.c_str() + nPos + std::strlen(pszLabel), "%lf ms over %u sends", &dMs, &nSends))
            << err;
        EXPECT_GE(dMs, kAnswerDelayMs) << err;
        EXPECT_EQ(1u, nSends) << err;
    }
}

}  // namespace

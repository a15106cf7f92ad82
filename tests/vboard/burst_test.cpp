// Virtual board Burst device: loopback, FIFO and ring limits, events, counters and scenario changes.
// SPDX-License-Identifier: MIT
#include <algorithm>
#include <cstring>
#include <vector>
#include "vboard/board_fixture.h"

namespace {

constexpr uint32_t kFrame = 256;
constexpr uint32_t kBuffer = 32768;
constexpr uint32_t kRxStarts = 13, kRxOverruns = 20, kRxNotify = 23, kRxCount = 42, kTxStarts = 25;
constexpr uint32_t kTxUnderruns = 32, kTxCount = 45, kRxLostFrames = 51, kTxIdleFrames = 60;
constexpr uint32_t kFrameRecord = 37;
constexpr int64_t kTicksPerMs = 10000;  // driver time: 100 ns
constexpr uint32_t kTransfer = 8 * kFrame;  // one DMA transfer

using BurstTest = VboardTest;

// Frame f of the test stream: its number in the first four bytes, then a rotating count. No frame of
// it is all 0xFF, so idle frames stand out.
void FillFrames(uint8_t* p, uint32_t nFirstFrame, uint32_t nFrames) {
    for (uint32_t f = 0; f < nFrames; ++f) {
        const uint32_t nFrame = nFirstFrame + f;
        uint8_t* pFrame = p + f * kFrame;
        std::memcpy(pFrame, &nFrame, sizeof(nFrame));
        for (uint32_t i = 4; i < kFrame; ++i) pFrame[i] = static_cast<uint8_t>(nFrame * 13 + i);
    }
}

bool IsIdle(const uint8_t* p, uint32_t cb) {
    return std::all_of(p, p + cb, [](uint8_t n) { return n == 0xFF; });
}

// Index of the first frame that is not idle, or the size when there is none.
size_t FirstDataFrame(const std::vector<uint8_t>& data) {
    for (size_t n = 0; n + kFrame <= data.size(); n += kFrame) {
        if (!IsIdle(data.data() + n, kFrame)) return n;
    }
    return data.size();
}

uint32_t Read(const TestBoard& t, std::vector<uint8_t>* pData, uint64_t* pnId, uint32_t cbAsk = kBuffer) {
    std::vector<uint8_t> buffer(cbAsk);
    uint32_t cb = cbAsk;
    uint64_t nTime = 0;
    EXPECT_EQ(0, ZemBurstReadDataEx(t.hBurst, 0, buffer.data(), &cb, pnId, &nTime));
    if (pData != nullptr) pData->insert(pData->end(), buffer.begin(), buffer.begin() + cb);
    return cb;
}

// The program's part of the loop: one buffer for each transmit event, one read for each receive event.
// It stalls once, after its fourth buffer, for nStallMs (a loaded machine).
struct LoopProgram {
    std::vector<uint8_t> sent;
    std::vector<uint8_t> received;
    uint32_t nSent = 0;
    uint64_t nPrevId = 0;
};

TEST_F(BurstTest, LoopbackReturnsTheSentStreamByteExactWithRisingIds) {
    // A short first send leaves every later transfer off the FIFO's 2 KiB grid, so some straddle its
    // end and the rest lie in one piece: both ways out of the FIFO carry the stream.
    struct { int nStallMs; uint32_t cbFirst; const char* pszCase; } cases[] = {
        {0, kBuffer, "no stall"},
        {150, kBuffer, "program stalls 150 ms"},
        {0, kBuffer - 1000, "short first send: transfers straddle the FIFO's end"}};
    for (auto& c : cases) {
        TestBoard t = OpenTestBoard("");
        ASSERT_EQ(0, ZemDrvEnable(t.hBurst, 0, 5000));
        constexpr uint32_t kBuffersToSend = 12;
        LoopProgram p;
        std::vector<uint8_t> buffer(kBuffer);
        const bool bDone = DrainUntil(t, 20000, [&](const EventData& e) {
            EXPECT_EQ(43u, e.deviceType);
            EXPECT_EQ(0, e.nSourceId);
            if (e.eventCode == ZEM_BURST_EVENT_TX && p.nSent < kBuffersToSend) {
                FillFrames(buffer.data(), p.nSent * (kBuffer / kFrame), kBuffer / kFrame);
                const uint32_t cbSend = p.nSent == 0 ? c.cbFirst : kBuffer;
                uint32_t cb = cbSend;
                EXPECT_EQ(0, ZemBurstSendData(t.hBurst, 0, buffer.data(), &cb));
                EXPECT_EQ(cbSend, cb);
                p.sent.insert(p.sent.end(), buffer.begin(), buffer.begin() + cb);
                if (++p.nSent == 4) std::this_thread::sleep_for(std::chrono::milliseconds(c.nStallMs));
            } else if (e.eventCode == ZEM_BURST_EVENT_RX) {
                uint64_t nId = 0;
                const uint32_t cb = Read(t, &p.received, &nId);
                EXPECT_EQ(0u, cb % kFrame);
                if (cb > 0) {
                    EXPECT_EQ(p.nPrevId + cb / kFrame, nId) << c.pszCase;  // nothing lost, nothing repeated
                    p.nPrevId = nId;
                }
            }
            const size_t nStart = FirstDataFrame(p.received);
            return nStart < p.received.size() && p.received.size() - nStart >= p.sent.size() &&
                   p.nSent == kBuffersToSend;
        });
        ASSERT_TRUE(bDone) << c.pszCase;
        const size_t nStart = FirstDataFrame(p.received);
        EXPECT_TRUE(std::equal(p.sent.begin(), p.sent.end(), p.received.begin() + static_cast<std::ptrdiff_t>(nStart)))
            << c.pszCase << ": the sent stream came back with a gap or a change";
        EXPECT_EQ(0u, BurstCounter(t, kRxOverruns)) << c.pszCase;
    }
}

TEST_F(BurstTest, UnderrunCountsAndIdleFramesGoOutOnceTheSenderStops) {
    TestBoard t = OpenTestBoard("");
    std::vector<uint8_t> buffer(kBuffer);
    FillFrames(buffer.data(), 0, kBuffer / kFrame);
    uint32_t cb = kBuffer;
    ASSERT_EQ(0, ZemBurstSendData(t.hBurst, 0, buffer.data(), &cb));  // taken while disabled
    EXPECT_EQ(kBuffer, BurstCounter(t, kTxCount));
    ASSERT_EQ(0, ZemDrvEnable(t.hBurst, 0, 5000));
    // Reading all along keeps the ring from dropping what came round.
    std::vector<uint8_t> received;
    uint64_t nId = 0;
    ASSERT_TRUE(WaitFor(5000, [&] {
        Read(t, &received, &nId);
        return BurstCounter(t, kTxCount) == 0;
    }));
    const uint32_t nUnderruns = BurstCounter(t, kTxUnderruns);
    const uint32_t nIdle = BurstCounter(t, kTxIdleFrames);
    ASSERT_TRUE(WaitFor(5000, [&] {
        Read(t, &received, &nId);
        return BurstCounter(t, kTxUnderruns) >= nUnderruns + 5;
    }));
    EXPECT_GE(BurstCounter(t, kTxIdleFrames), nIdle + 5 * 8);
    ASSERT_EQ(0, ZemDrvDisable(t.hBurst, 0, 5000));
    const uint32_t nStopped = BurstCounter(t, kTxStarts);
    while (Read(t, &received, &nId) > 0) {
    }
    EXPECT_EQ(nStopped, BurstCounter(t, kTxStarts));
    EXPECT_EQ(0u, BurstCounter(t, kRxOverruns));
    // The sent buffer came round first, then idle frames.
    ASSERT_LE(kBuffer + kFrame, received.size());
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.end(), received.begin()));
    EXPECT_TRUE(IsIdle(received.data() + kBuffer, static_cast<uint32_t>(received.size()) - kBuffer));
}

TEST_F(BurstTest, RingDropsTheOldestFramesWhenNobodyReads) {
    TestBoard t = OpenTestBoard("");
    ASSERT_EQ(0, ZemDrvEnable(t.hBurst, 0, 5000));
    ASSERT_TRUE(WaitFor(5000, [&] { return BurstCounter(t, kRxOverruns) > 0; }));
    ASSERT_EQ(0, ZemDrvDisable(t.hBurst, 0, 5000));
    EXPECT_EQ(4 * kBuffer, BurstCounter(t, kRxCount));
    const uint64_t nLost = BurstCounter(t, kRxLostFrames);
    EXPECT_GT(nLost, 0u);
    // The ring holds the newest frames, in order, right after the last one lost: frame ids nLost + 1
    // to nLost + 512 (an id names the last frame of its buffer).
    for (uint64_t nBuffer = 1; nBuffer <= 4; ++nBuffer) {
        uint64_t nId = 0;
        ASSERT_EQ(kBuffer, Read(t, nullptr, &nId));
        EXPECT_EQ(nLost + nBuffer * (kBuffer / kFrame), nId) << nBuffer;
        EXPECT_EQ((4 - nBuffer) * kBuffer, BurstCounter(t, kRxCount));
    }
}

TEST_F(BurstTest, SendTakesWhatFitsAndTheScenarioCanLimitIt) {
    TestBoard t = OpenTestBoard("tx 2 accept 1000\n");
    std::vector<uint8_t> buffer(kBuffer, 0x11);
    const uint32_t anWant[5] = {kBuffer, 1000, kBuffer, kBuffer, 4 * kBuffer - 3 * kBuffer - 1000};
    for (uint32_t i = 0; i < 5; ++i) {
        uint32_t cb = kBuffer;
        EXPECT_EQ(0, ZemBurstSendData(t.hBurst, 0, buffer.data(), &cb));
        EXPECT_EQ(anWant[i], cb) << i;
    }
    uint32_t cb = kBuffer;
    EXPECT_EQ(0, ZemBurstSendData(t.hBurst, 0, buffer.data(), &cb));
    EXPECT_EQ(0u, cb);
    EXPECT_EQ(4 * kBuffer, BurstCounter(t, kTxCount));
    cb = kBuffer;
    EXPECT_EQ(kInvalidParameter, ZemBurstSendData(t.hBurst, 1, buffer.data(), &cb));
    EXPECT_EQ(kInvalidHandle, ZemBurstSendData(t.hController, 0, buffer.data(), &cb));
    EXPECT_EQ(kBuffer, cb);
}

TEST_F(BurstTest, ReadDirectivesChangeTheNthReadWithData) {
    TestBoard t =
        OpenTestBoard("rx 1 length 1000\nrx 2 frameref 42\nrx 3 flip 5 0x80\nrx 3 flip 300 1\nrx 4 lose 10\n");
    uint64_t nId = 7;
    std::vector<uint8_t> data;
    EXPECT_EQ(0u, Read(t, &data, &nId));  // nothing collected yet: length 0, not counted
    ASSERT_EQ(0, ZemDrvEnable(t.hBurst, 0, 5000));
    const auto waitForTwoBuffers = [&] {
        return WaitFor(5000, [&] { return BurstCounter(t, kRxCount) >= 2 * kBuffer; });
    };

    ASSERT_TRUE(waitForTwoBuffers());
    EXPECT_EQ(1000u, Read(t, &data, &nId));
    EXPECT_EQ(4u, nId);  // the partial frame was taken whole
    ASSERT_TRUE(waitForTwoBuffers());
    EXPECT_EQ(kBuffer, Read(t, &data, &nId));
    EXPECT_EQ(42u, nId);
    ASSERT_TRUE(waitForTwoBuffers());
    data.clear();
    EXPECT_EQ(kBuffer, Read(t, &data, &nId));
    EXPECT_EQ(4u + 2 * 128, nId);
    EXPECT_EQ(0x7F, data[5]);
    EXPECT_EQ(0xFE, data[300]);
    data[5] = data[300] = 0xFF;
    EXPECT_TRUE(IsIdle(data.data(), kBuffer));  // nothing sent: idle frames came round
    ASSERT_TRUE(waitForTwoBuffers());
    EXPECT_EQ(kBuffer, Read(t, nullptr, &nId));
    EXPECT_EQ(4u + 3 * 128 + 10, nId);
    ASSERT_TRUE(waitForTwoBuffers());
    EXPECT_EQ(kBuffer, Read(t, nullptr, &nId));
    EXPECT_EQ(4u + 4 * 128 + 10, nId);
}

// The wiring faults and all-ones frames a scenario makes: one buffer sent before the enable comes back
// first, read in halves of 64 frames (reads 1 and 2); each case's rule changes what it should, from its
// read on, and nothing else.
TEST_F(BurstTest, WiringAndAllOnesDirectivesChangeTheFramesFromTheirReadOn) {
    struct Case {
        const char* pszScenario;
        void (*pfnExpect)(uint8_t* pFrame, uint32_t nFrame);   // nFrame: 0-127, read 1 holds 0-63
    } cases[] = {
        {"rx 1 swap 200 9\n", [](uint8_t* p, uint32_t) { std::swap(p[200], p[9]); }},
        {"rx 2 swap 17 16\n", [](uint8_t* p, uint32_t n) { if (n >= 64) std::swap(p[17], p[16]); }},
        {"rx 1 rotate 1\n",
         [](uint8_t* p, uint32_t) {
             uint8_t copy[kFrame];
             std::memcpy(copy, p, kFrame);
             for (uint32_t i = 0; i < kFrame; ++i) p[(i + 1) % kFrame] = copy[i];
         }},
        {"rx 2 rotate 264\n",   // 264 mod 256: 8, every Li's timeslot one further
         [](uint8_t* p, uint32_t n) {
             if (n < 64) return;
             uint8_t copy[kFrame];
             std::memcpy(copy, p, kFrame);
             for (uint32_t i = 0; i < kFrame; ++i) p[(i + 8) % kFrame] = copy[i];
         }},
        {"rx 1 ones 3\n", [](uint8_t* p, uint32_t n) { if (n < 3) std::memset(p, 0xFF, kFrame); }},
        {"rx 2 ones 70 2\n",
         [](uint8_t* p, uint32_t n) {
             for (uint32_t i = 2; n >= 64 && i < kFrame; i += 8) p[i] = 0xFF;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszScenario);
        TestBoard t = OpenTestBoard(c.pszScenario);
        std::vector<uint8_t> sent(kBuffer);
        FillFrames(sent.data(), 0, kBuffer / kFrame);
        uint32_t cb = kBuffer;
        ASSERT_EQ(0, ZemBurstSendData(t.hBurst, 0, sent.data(), &cb));
        ASSERT_EQ(0, ZemDrvEnable(t.hBurst, 0, 5000));
        ASSERT_TRUE(WaitFor(5000, [&] { return BurstCounter(t, kRxCount) >= kBuffer; }));
        ASSERT_EQ(0, ZemDrvDisable(t.hBurst, 0, 5000));
        std::vector<uint8_t> received;
        uint64_t nId = 0;
        ASSERT_EQ(kBuffer / 2, Read(t, &received, &nId, kBuffer / 2));
        ASSERT_EQ(kBuffer / 2, Read(t, &received, &nId, kBuffer / 2));
        for (uint32_t f = 0; f < kBuffer / kFrame; ++f) c.pfnExpect(sent.data() + f * kFrame, f);
        for (uint32_t n = 0; n < kBuffer; ++n) {
            ASSERT_EQ(sent[n], received[n]) << "frame " << n / kFrame << " position " << n % kFrame;
        }
    }
}

TEST_F(BurstTest, LoopOffBringsIdleFramesInWhateverIsSent) {
    TestBoard t = OpenTestBoard("loop off\n");
    std::vector<uint8_t> buffer(kBuffer);
    FillFrames(buffer.data(), 0, kBuffer / kFrame);
    uint32_t cb = kBuffer;
    ASSERT_EQ(0, ZemBurstSendData(t.hBurst, 0, buffer.data(), &cb));
    ASSERT_EQ(0, ZemDrvEnable(t.hBurst, 0, 5000));
    ASSERT_TRUE(WaitFor(5000, [&] { return BurstCounter(t, kTxCount) == 0; }));
    ASSERT_EQ(0, ZemDrvDisable(t.hBurst, 0, 5000));
    std::vector<uint8_t> received;
    uint64_t nId = 0;
    while (Read(t, &received, &nId) > 0) {
    }
    EXPECT_GE(received.size(), kBuffer);
    EXPECT_TRUE(IsIdle(received.data(), static_cast<uint32_t>(received.size())));
}

TEST_F(BurstTest, NotificationValueIsRangeCheckedAndPacesReceiveEvents) {
    TestBoard t = OpenTestBoard("");
    uint32_t nValue = 0;
    EXPECT_EQ(0, ZemDrvGetAttributeValueUint32(t.hBurst, 10, &nValue));
    EXPECT_EQ(16u, nValue);
    EXPECT_EQ(kInvalidParameter, ZemDrvSetAttributeValueUint32(t.hBurst, 10, 0));
    EXPECT_EQ(kInvalidParameter, ZemDrvSetAttributeValueUint32(t.hBurst, 10, 33));
    EXPECT_EQ(0, ZemDrvSetAttributeValueUint32(t.hBurst, 10, 32));
    EXPECT_EQ(0, ZemDrvSetAttributeValueUint32(t.hBurst, 10, 4));
    EXPECT_EQ(0, ZemDrvGetAttributeValueUint32(t.hBurst, 10, &nValue));
    EXPECT_EQ(4u, nValue);
    ASSERT_EQ(0, ZemDrvEnable(t.hBurst, 0, 5000));
    uint32_t nRxEvents = 0;
    DrainUntil(t, 5000, [&](const EventData& e) {
        if (e.eventCode == ZEM_BURST_EVENT_RX) ++nRxEvents;
        return nRxEvents == 10;
    });
    ASSERT_EQ(0, ZemDrvDisable(t.hBurst, 0, 5000));
    EXPECT_EQ(BurstCounter(t, kRxStarts) / 4, BurstCounter(t, kRxNotify));
    EXPECT_GE(BurstCounter(t, kRxNotify), 10u);
}

// A sender that answers each transmit event with a buffer, and a reader: however the two events were
// out of step at the start, the transmit event soon falls in the transfer of the receive event, so the
// transfers since the last of each (attributes 44 and 47) are the same from then on.
TEST_F(BurstTest, TransmitEventFallsInTheTransferOfTheReceiveEvent) {
    constexpr uint32_t kRxSinceEvent = 44, kTxSinceEvent = 47;
    TestBoard t = OpenTestBoard("");
    ASSERT_EQ(0, ZemDrvEnable(t.hBurst, 0, 5000));
    std::vector<uint8_t> buffer(kBuffer);
    // Three out of step at the start: the sender begins 3 ms after the enable.
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    uint32_t nRxEvents = 0;
    uint32_t nInStep = 0;
    const bool bDone = DrainUntil(t, 10000, [&](const EventData& e) {
        if (e.eventCode == ZEM_BURST_EVENT_TX) {
            FillFrames(buffer.data(), 0, kBuffer / kFrame);
            uint32_t cb = kBuffer;
            EXPECT_EQ(0, ZemBurstSendData(t.hBurst, 0, buffer.data(), &cb));
        } else if (e.eventCode == ZEM_BURST_EVENT_RX) {
            Read(t, nullptr, nullptr);
            if (++nRxEvents > 5 && BurstCounter(t, kRxSinceEvent) == BurstCounter(t, kTxSinceEvent)) ++nInStep;
        }
        return nRxEvents == 25;
    });
    ASSERT_TRUE(bDone);
    // Read one after the other, the two may straddle a transfer once in a while, and a late answer may
    // put them out of step for a period; out of step from the start (the old rule), none of the 20 match.
    EXPECT_GE(nInStep, 10u) << nInStep;
}

TEST_F(BurstTest, AnIdleFifoHearsOfItsRoomOnlyWithTheReceiveEvent) {
    // Nothing is ever sent: once the enable's event and the first events have gone unanswered for a
    // while, a transmit event still comes now and then (the FIFO keeps room), but only in a transfer that
    // posts a receive event, so the transfers since each stay a whole number of periods apart.
    constexpr uint32_t kTrigger = 39, kRxSinceEvent = 44, kTxSinceEvent = 47;
    TestBoard t = OpenTestBoard("");
    ASSERT_EQ(0, ZemDrvEnable(t.hBurst, 0, 5000));
    const int64_t nPeriod = BurstCounter(t, kTrigger);
    ASSERT_GT(nPeriod, 1);
    uint32_t nRxEvents = 0;
    uint32_t nTxEvents = 0;
    uint32_t nChecked = 0;
    uint32_t nInStep = 0;
    const bool bDone = DrainUntil(t, 10000, [&](const EventData& e) {
        if (e.eventCode == ZEM_BURST_EVENT_TX) {
            ++nTxEvents;
        } else if (e.eventCode == ZEM_BURST_EVENT_RX && ++nRxEvents > 10) {
            const int64_t nApart =
                static_cast<int64_t>(BurstCounter(t, kTxSinceEvent)) - static_cast<int64_t>(BurstCounter(t, kRxSinceEvent));
            ++nChecked;
            if (nApart % nPeriod == 0) ++nInStep;
        }
        return nRxEvents == 40;
    });
    ASSERT_TRUE(bDone);
    EXPECT_GT(nTxEvents, 4u);
    // Two counters read one after the other may straddle a transfer once in a while.
    EXPECT_GE(nInStep, nChecked * 3 / 4) << nInStep << " of " << nChecked;
}

TEST_F(BurstTest, EventsOffStillMovesTheData) {
    TestBoard t = OpenTestBoard("");
    ASSERT_EQ(0, ZemDrvSetAttributeValueBool(t.hBurst, 66, 1));
    ASSERT_EQ(0, ZemDrvSetAttributeValueBool(t.hBurst, 67, 1));
    ASSERT_EQ(0, ZemDrvEnable(t.hBurst, 0, 5000));
    ASSERT_TRUE(WaitFor(5000, [&] { return BurstCounter(t, kRxCount) >= kBuffer; }));
    EventData event;
    EXPECT_EQ(kQueueEmpty, ZemDrvGetEventData(t.hQueue, &event));
    EXPECT_EQ(0u, BurstCounter(t, kRxNotify));
}

TEST_F(BurstTest, FrameRecordMovesOnlyWhileFramesMove) {
    TestBoard t = OpenTestBoard("attr burst 37 0xFFFFFF00\n");
    ZemFrameRefRecord record = {1, 1};
    uint32_t cbReturned = 0;
    ASSERT_EQ(0, ZemDrvGetAttributeValue(t.hBurst, 37, &record, sizeof(record), &cbReturned));
    EXPECT_EQ(16u, cbReturned);
    EXPECT_EQ(0xFFFFFF00u, record.nCounter);
    EXPECT_EQ(0u, record.nTime);
    EXPECT_EQ(kBufferTooSmall, ZemDrvGetAttributeValue(t.hBurst, 37, &record, 15, &cbReturned));
    ASSERT_EQ(0, ZemDrvEnable(t.hBurst, 0, 5000));
    ASSERT_TRUE(WaitFor(5000, [&] {
        ZemDrvGetAttributeValue(t.hBurst, 37, &record, sizeof(record), nullptr);
        return record.nCounter > 0x100000000ull;
    }));
    ASSERT_EQ(0, ZemDrvDisable(t.hBurst, 0, 5000));
    ZemFrameRefRecord first = {}, second = {};
    ASSERT_EQ(0, ZemDrvGetAttributeValue(t.hBurst, 37, &first, sizeof(first), nullptr));
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(0, ZemDrvGetAttributeValue(t.hBurst, 37, &second, sizeof(second), nullptr));
    EXPECT_EQ(first.nCounter, second.nCounter);
    EXPECT_EQ(first.nTime, second.nTime);
    EXPECT_EQ(0u, first.nCounter % 8);  // whole transfers
    EXPECT_GT(first.nTime, 0u);
    uint64_t nId = 0;
    ASSERT_EQ(kBuffer, Read(t, nullptr, &nId));
    EXPECT_GT(nId, 0xFFFFFF00u);
}

TEST_F(BurstTest, FastClockRunsAheadOfRealTimeWhileTheProgramKeepsUp) {
    struct { bool bSend; const char* pszCase; } cases[] = {{true, "sender and reader"}, {false, "reader alone"}};
    for (auto& c : cases) {
        TestBoard t = OpenTestBoard("clock fast\n");
        ASSERT_EQ(0, ZemDrvEnable(t.hBurst, 0, 5000));
        std::vector<uint8_t> buffer(kBuffer);
        uint32_t nSent = 0;
        uint64_t nPrevId = 0;
        uint32_t nGaps = 0;
        uint32_t nEarlyUnderruns = 0;  // before the sender's answers fill the FIFO
        const auto tStart = std::chrono::steady_clock::now();
        const bool bDone = DrainUntil(t, 30000, [&](const EventData& e) {
            if (e.eventCode == ZEM_BURST_EVENT_TX && c.bSend) {
                FillFrames(buffer.data(), nSent * (kBuffer / kFrame), kBuffer / kFrame);
                uint32_t cb = kBuffer;
                EXPECT_EQ(0, ZemBurstSendData(t.hBurst, 0, buffer.data(), &cb));
                if (++nSent == 4) nEarlyUnderruns = BurstCounter(t, kTxUnderruns);
            } else if (e.eventCode == ZEM_BURST_EVENT_RX) {
                uint64_t nId = 0;
                const uint32_t cb = Read(t, nullptr, &nId);
                if (cb > 0 && nId != nPrevId + cb / kFrame) ++nGaps;
                if (cb > 0) nPrevId = nId;
            }
            return nPrevId >= 256 * 128;
        });
        const auto elapsed = std::chrono::steady_clock::now() - tStart;
        ASSERT_TRUE(bDone) << c.pszCase;
        EXPECT_EQ(0u, nGaps) << c.pszCase;
        // 256 buffers take 4096 ms at 8000 frames per second.
        EXPECT_LT(elapsed, std::chrono::milliseconds(2500)) << c.pszCase;
        EXPECT_EQ(0u, BurstCounter(t, kRxOverruns)) << c.pszCase;
        if (c.bSend) {
            EXPECT_EQ(nEarlyUnderruns, BurstCounter(t, kTxUnderruns)) << c.pszCase;
        }
    }
}

// The program serves both sides, one buffer per transmit event and one read per receive event, and stalls
// once for 150 ms. The forgiving real clock waits for it; the strict one, like the board, does not: the
// FIFO runs dry and the ring overflows, and the ids that the reads report show the frames lost.
TEST_F(BurstTest, LateProgramIsWaitedForUnlessTheClockIsStrict) {
    struct { const char* pszScenario; bool bLoses; } cases[] = {{"", false}, {"clock strict\n", true}};
    for (auto& c : cases) {
        TestBoard t = OpenTestBoard(c.pszScenario);
        ASSERT_EQ(0, ZemDrvEnable(t.hBurst, 0, 5000));
        std::vector<uint8_t> buffer(kBuffer);
        uint32_t nSent = 0;
        uint64_t nPrevId = 0;
        uint64_t nGapFrames = 0;
        uint32_t nUnderrunsBeforeStall = 0;
        const bool bDone = DrainUntil(t, 20000, [&](const EventData& e) {
            if (e.eventCode == ZEM_BURST_EVENT_TX) {
                FillFrames(buffer.data(), nSent * (kBuffer / kFrame), kBuffer / kFrame);
                uint32_t cb = kBuffer;
                EXPECT_EQ(0, ZemBurstSendData(t.hBurst, 0, buffer.data(), &cb));
                if (++nSent == 8) {
                    nUnderrunsBeforeStall = BurstCounter(t, kTxUnderruns);
                    std::this_thread::sleep_for(std::chrono::milliseconds(150));
                }
            } else if (e.eventCode == ZEM_BURST_EVENT_RX) {
                uint64_t nId = 0;
                uint32_t cb = 0;
                // Everything waiting, so that only what the board dropped is missing.
                while ((cb = Read(t, nullptr, &nId)) > 0) {
                    if (nPrevId != 0) nGapFrames += nId - cb / kFrame - nPrevId;
                    nPrevId = nId;
                }
            }
            return nSent >= 16;
        });
        ASSERT_TRUE(bDone) << c.pszScenario;
        ASSERT_EQ(0, ZemDrvDisable(t.hBurst, 0, 5000));
        const uint32_t nUnderrunsInStall = BurstCounter(t, kTxUnderruns) - nUnderrunsBeforeStall;
        if (!c.bLoses) {
            EXPECT_EQ(0u, nGapFrames);
            EXPECT_EQ(0u, nUnderrunsInStall);
            EXPECT_EQ(0u, BurstCounter(t, kRxOverruns));
            continue;
        }
        // 150 ms stalled: more than the 64 ms the FIFO and the ring hold.
        EXPECT_GT(nUnderrunsInStall, 20u);
        EXPECT_GT(BurstCounter(t, kRxOverruns), 20u);
        EXPECT_GT(nGapFrames, 20u * 8);
        EXPECT_EQ(nGapFrames, BurstCounter(t, kRxLostFrames)) << "the ids show every frame the ring dropped";
    }
}

// The engine sleeps until its next event, yet every call sees the transfers due by then: the counters
// and the frame record follow the millisecond, however long the engine has slept.
TEST_F(BurstTest, CountersFollowTheMillisecondWhileTheEngineSleeps) {
    struct { const char* pszScenario; } cases[] = {{"attr burst 66 1\nattr burst 67 1\n"}, {"clock strict\nattr burst 66 1\nattr burst 67 1\n"}};
    for (auto& c : cases) {
        TestBoard t = OpenTestBoard(c.pszScenario);
        using Ms = std::chrono::duration<double, std::milli>;
        const auto tBefore = std::chrono::steady_clock::now();
        ASSERT_EQ(0, ZemDrvEnable(t.hBurst, 0, 5000));
        const auto tAfter = std::chrono::steady_clock::now();
        for (int i = 0; i < 20; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(3 + i % 7));
            // A transfer every millisecond from 1 ms after the enable.
            const double dLeast = Ms(std::chrono::steady_clock::now() - tAfter).count() - 1;
            const uint32_t nStarts = BurstCounter(t, kRxStarts);
            const double dMost = Ms(std::chrono::steady_clock::now() - tBefore).count();
            EXPECT_LE(dLeast - 1, nStarts) << c.pszScenario << " check " << i;
            EXPECT_GE(dMost + 1, nStarts) << c.pszScenario << " check " << i;
        }
        ZemFrameRefRecord record = {};
        uint32_t cbReturned = 0;
        ASSERT_EQ(0, ZemDrvGetAttributeValue(t.hBurst, kFrameRecord, &record, sizeof(record), &cbReturned));
        EXPECT_EQ(8ull * BurstCounter(t, kRxStarts), record.nCounter) << c.pszScenario;
    }
}

// Transfers made up late carry the driver time they were due: frames 8 apart (one transfer) are 1 ms
// apart, though the engine made them up together after sleeping.
TEST_F(BurstTest, MadeUpTransfersCarryTheTimeTheyWereDue) {
    TestBoard t = OpenTestBoard("time 132000000000000000\nattr burst 66 1\nattr burst 67 1\n");
    ASSERT_EQ(0, ZemDrvEnable(t.hBurst, 0, 5000));
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    uint64_t nPrevTime = 0;
    for (int i = 0; i < 30; ++i) {
        std::vector<uint8_t> data(kTransfer);
        uint32_t cb = kTransfer;
        uint64_t nId = 0;
        uint64_t nTime = 0;
        ASSERT_EQ(0, ZemBurstReadDataEx(t.hBurst, 0, data.data(), &cb, &nId, &nTime));
        ASSERT_EQ(kTransfer, cb);
        EXPECT_EQ(0u, nId % 8);
        if (i > 0) {
            EXPECT_NEAR(static_cast<double>(kTicksPerMs), static_cast<double>(nTime - nPrevTime), 2000.0)
                << "read " << i;
        }
        nPrevTime = nTime;
    }
}

}  // namespace

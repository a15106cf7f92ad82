// Buffer usage statistics thread: DMA counters of both directions and the frame rate, once a second.
// SPDX-License-Identifier: MIT
#include "stats/stats_thread.h"
#include <cstdio>
#include "core/output.h"
#include "devices/devices.h"
#include "platform/osa.h"
#include "platform/zem_drv.h"

std::atomic<int32_t> g_bStatsThread{0};
std::atomic<uint64_t> g_prevFrameRefCount{0};

namespace {

constexpr int32_t kStatsCycleMs = 1000;

// Set by 't' when it starts a thread, cleared by that thread as it leaves. 't' starts a thread only
// when none is alive, so a quick off and on never leaves two threads printing.
std::atomic<int32_t> g_bStatsThreadAlive{0};

void DemoReadDirection(BurstDirection nDirection, BurstDirectionStats* pStats, uint32_t* pnReserved) {
    for (int i = 0; i < kBurstCounterCount; ++i) DemoReadBurstCounter(nDirection, i, pStats);
    for (int i = 0; i < kBurstReservedCount; ++i) {
        const uint32_t nAttribute =
            nDirection == kBurstRecv ? kBurstReserved[i].nRecvAttribute : kBurstReserved[i].nSendAttribute;
        DemoCheckResult(ZemDrvGetAttributeValueUint32(g_hPhysDevs.hBurst, nAttribute, &pnReserved[i]));
    }
}

void DemoPrintReservedLine(BurstDirection nDirection, const uint32_t* pnReserved) {
    std::string szLine = std::string(kBurstDirectionPrefix[nDirection]) + ":: ";
    for (int i = 0; i < kBurstReservedCount; ++i) {
        if (i > 0) szLine += ", ";
        DemoAppendCounter(&szLine, kBurstReserved[i].pszLabel, ":", kBurstPrintDecimal, pnReserved[i]);
    }
    DemoPrint("%s\n", szLine.c_str());
}

// Checked at the top of every cycle. A thread that finds the flag clear marks itself gone, then looks
// once more: when 't' turned the statistics on again in between and found this thread still alive, it
// started no other one, so this thread takes its place again and goes on.
bool DemoStatsThreadGoesOn(void) {
    if (g_bStatsThread.load() != 0 && g_bQuit.load() == 0) return true;
    g_bStatsThreadAlive.store(0);
    return g_bQuit.load() == 0 && g_bStatsThread.load() != 0 && g_bStatsThreadAlive.exchange(1) == 0;
}

}  // namespace

BurstCounterValues DemoTakeBurstCounters(const BurstDirectionStats& stats) {
    BurstCounterValues values = {};
    for (int i = 0; i < kBurstCounterCount; ++i) values.an[i] = stats.anCounter[i].load();
    return values;
}

void DemoReadBurstCounter(BurstDirection nDirection, int nCounter, BurstDirectionStats* pStats) {
    // The driver writes nothing on failure; the word then keeps what it held.
    uint32_t nValue = pStats->anCounter[nCounter].load();
    DemoCheckResult(
        ZemDrvGetAttributeValueUint32(g_hPhysDevs.hBurst, DemoBurstAttribute(nDirection, nCounter), &nValue));
    pStats->anCounter[nCounter].store(nValue);
}

bool DemoFrameRate(uint64_t nPrevCount, uint64_t nCount, int32_t* pnFps) {
    *pnFps = 0;
    if (nCount <= nPrevCount) return false;
    if (nPrevCount != 0) {
        const uint32_t nGrowth = static_cast<uint32_t>(nCount) - static_cast<uint32_t>(nPrevCount);
        *pnFps = static_cast<int32_t>(nGrowth);
    }
    return true;
}

void DemoAppendCounter(std::string* pText, const char* pszLabel, const char* pszMark, BurstPrintForm nForm,
                       uint32_t nValue) {
    char szValue[16];
    if (nForm == kBurstPrintHex) {
        std::snprintf(szValue, sizeof(szValue), "0x%X", nValue);
    } else if (nForm == kBurstPrintBareHex) {
        std::snprintf(szValue, sizeof(szValue), "%x", nValue);
    } else {
        std::snprintf(szValue, sizeof(szValue), "%d", DemoAsInt(nValue));
    }
    *pText += pszLabel;
    *pText += pszMark;
    *pText += szValue;
}

void DemoPrintStatsLine(BurstDirection nDirection, uint64_t nNow, const BurstCounterValues& values) {
    std::string szLine = std::string(kBurstDirectionPrefix[nDirection]) + ":: ";
    for (int i = 0; i < kBurstCounterCount; ++i) {
        const BurstCounterInfo& info = kBurstCounters[i];
        if (i > 0) szLine += ", ";
        DemoAppendCounter(&szLine, info.pszLabel, info.pszLineMark, info.nLineForm, values.an[i]);
    }
    DemoPrintTimestamp(nNow);
    DemoPrint("%s\n", szLine.c_str());
}

void DemoPrintFrameRefLine(uint64_t nNow, int32_t nFps, uint64_t nCounter, uint64_t nRecordTime) {
    DemoPrintTimestamp(nNow);
    DemoPrint("Burst FRef:: %d fps  Cntr:%08x%08x  Time:%08x%08x ( ", nFps, static_cast<uint32_t>(nCounter >> 32),
              static_cast<uint32_t>(nCounter), static_cast<uint32_t>(nRecordTime >> 32),
              static_cast<uint32_t>(nRecordTime));
    DemoPrintTimestamp(nRecordTime);
    DemoPrint(")\n");
}

uint32_t DemoStatsThread(void*) {
    // Kept from one cycle to the next: a failed read shows what the variable held before.
    uint64_t nNow = 0;
    BurstDirectionStats stats = {};
    uint32_t anReserved[kBurstReservedCount] = {};
    ZemFrameRefRecord frameRef = {};
    while (DemoStatsThreadGoesOn()) {
        DemoCheckResult(ZemDrvGetCurrentTime(&nNow));

        DemoReadDirection(kBurstRecv, &stats, anReserved);
        DemoPrint("\n");
        DemoPrintStatsLine(kBurstRecv, nNow, DemoTakeBurstCounters(stats));
        DemoPrint("\n");
        DemoPrintReservedLine(kBurstRecv, anReserved);

        DemoReadDirection(kBurstSend, &stats, anReserved);
        DemoPrintStatsLine(kBurstSend, nNow, DemoTakeBurstCounters(stats));
        DemoPrint("\n");
        DemoPrintReservedLine(kBurstSend, anReserved);

        uint32_t cbReturned = 0;
        DemoCheckResult(ZemDrvGetAttributeValue(g_hPhysDevs.hBurst, ZEM_ATTR_BURST_FRAMEREF, &frameRef,
                                                sizeof(frameRef), &cbReturned));
        int32_t nFps = 0;
        if (DemoFrameRate(g_prevFrameRefCount.load(), frameRef.nCounter, &nFps)) {
            DemoPrintFrameRefLine(nNow, nFps, frameRef.nCounter, frameRef.nTime);
        }
        g_prevFrameRefCount.store(frameRef.nCounter);
        OsaThreadSleep(kStatsCycleMs);
    }
    DemoPrint("DemoStatsThread() terminating.\n");
    return 0;
}

void DemoCmdStatsToggle(char) {
    const int32_t bOn = g_bStatsThread.load() == 0 ? 1 : 0;
    g_bStatsThread.store(bOn);
    if (bOn == 0) return;  // the thread ends by itself at the top of its next cycle
    DemoPrint("Starting Stats Thread\n");
    // A thread still alive (in its sleep, the flag was off only briefly) finds the flag set again and
    // goes on; starting another would print every line twice.
    if (g_bStatsThreadAlive.exchange(1) != 0) return;
    if (OsaThreadStart(DemoStatsThread, nullptr) != 0) {
        // No thread runs: show the statistics as off, so the next 't' tries again.
        g_bStatsThreadAlive.store(0);
        g_bStatsThread.store(0);
    }
}

// Buffer usage statistics thread: DMA counters of both directions and the frame rate, once a second.
// SPDX-License-Identifier: MIT
#pragma once
#include <atomic>
#include <cstdint>
#include <string>

// Toggled by 't' on the console thread, cleared by the shutdown; polled by the statistics thread.
extern std::atomic<int32_t> g_bStatsThread;
// Frame reference counter seen in the previous cycle. Written and read by the one statistics thread
// alive at a time; keeps its value across 't' off and on.
extern std::atomic<uint64_t> g_prevFrameRefCount;

// The 17 DMA counters of one direction of the Burst device, in this order.
enum BurstCounter : int {
    kBurstStarts,
    kBurstCompletes,
    kBurstPartial,
    kBurstFull,
    kBurstAborts,
    kBurstAmount,
    kBurstErrors,
    kBurstOUErrors,
    kBurstOUErrUser,
    kBurstDMABusy,
    kBurstNotify,
    kBurstNotifyPartial,
    kBurstFifoSize,
    kBurstTrigger,
    kBurstCount,
    kBurstPeak,
    kBurstTriggerCount,
    kBurstCounterCount
};

enum BurstDirection : int { kBurstRecv = 0, kBurstSend = 1 };

// The prefix of a direction's lines.
inline constexpr const char* kBurstDirectionPrefix[2] = {"Burst Recv", "Burst Send"};

// How a line shows a counter: upper-case hexadecimal after "0x", decimal (the word as int), or bare
// lower-case hexadecimal.
enum BurstPrintForm : int { kBurstPrintHex, kBurstPrintDecimal, kBurstPrintBareHex };

struct BurstCounterInfo {
    BurstCounter nCounter;
    const char* pszLabel;
    uint32_t nRecvAttribute;
    uint32_t nSendAttribute;
    BurstPrintForm nReportForm;   // 'z'/'Z' reports
    const char* pszReportGap;     // 'z'/'Z' reports: between the label and the value
    const char* pszLineMark;      // 't' line: between the label and the value
    BurstPrintForm nLineForm;     // 't' line
};

// The one description of the counters: the statistics thread, the snapshot thread, the reports and the
// tests all read it, and the lines print from it.
inline constexpr BurstCounterInfo kBurstCounters[kBurstCounterCount] = {
    {kBurstStarts, "Starts", 13, 25, kBurstPrintHex, ":\t", ":", kBurstPrintDecimal},
    {kBurstCompletes, "Completes", 14, 26, kBurstPrintHex, ":\t", ":", kBurstPrintDecimal},
    {kBurstPartial, "Partial", 15, 27, kBurstPrintHex, ":\t", ":=", kBurstPrintDecimal},
    {kBurstFull, "Full", 16, 28, kBurstPrintDecimal, "\t\t", "=", kBurstPrintDecimal},
    {kBurstAborts, "Aborts", 17, 29, kBurstPrintDecimal, ":\t", ":", kBurstPrintDecimal},
    {kBurstAmount, "Amount", 18, 30, kBurstPrintHex, ":\t", ":", kBurstPrintBareHex},
    {kBurstErrors, "Errors", 19, 31, kBurstPrintDecimal, ":\t", ":", kBurstPrintDecimal},
    {kBurstOUErrors, "OUErrors", 20, 32, kBurstPrintDecimal, ":\t", ":", kBurstPrintDecimal},
    {kBurstOUErrUser, "OUErrUser", 21, 33, kBurstPrintDecimal, ":\t", ":", kBurstPrintDecimal},
    {kBurstDMABusy, "DMABusy", 22, 34, kBurstPrintDecimal, ":\t", ":", kBurstPrintDecimal},
    {kBurstNotify, "Notify", 23, 35, kBurstPrintDecimal, ":\t", ":", kBurstPrintDecimal},
    {kBurstNotifyPartial, "NotifyPartial", 24, 36, kBurstPrintDecimal, ":\t", ":", kBurstPrintDecimal},
    {kBurstFifoSize, "FIFO Size", 38, 40, kBurstPrintDecimal, ":\t", ":", kBurstPrintDecimal},
    {kBurstTrigger, "Trigger", 39, 41, kBurstPrintDecimal, ":\t", ":", kBurstPrintDecimal},
    {kBurstCount, "Count", 42, 45, kBurstPrintDecimal, ":\t\t", ":", kBurstPrintDecimal},
    {kBurstPeak, "Peak", 43, 46, kBurstPrintDecimal, ":\t\t", ":", kBurstPrintDecimal},
    {kBurstTriggerCount, "TriggerCount", 44, 47, kBurstPrintDecimal, ":\t", ":", kBurstPrintDecimal},
};

constexpr bool DemoBurstTableInOrder() {
    for (int i = 0; i < kBurstCounterCount; ++i) {
        if (kBurstCounters[i].nCounter != i) return false;
    }
    return true;
}
static_assert(DemoBurstTableInOrder(), "counter table rows follow the BurstCounter order");

constexpr uint32_t DemoBurstAttribute(BurstDirection nDirection, int nCounter) {
    return nDirection == kBurstRecv ? kBurstCounters[nCounter].nRecvAttribute : kBurstCounters[nCounter].nSendAttribute;
}

// Counters read only by the statistics thread: stat_Reserved1, stat_Reserved3, stat_Reserved4.
constexpr int kBurstReservedCount = 3;
struct BurstReservedInfo {
    const char* pszLabel;
    uint32_t nRecvAttribute;
    uint32_t nSendAttribute;
};
inline constexpr BurstReservedInfo kBurstReserved[kBurstReservedCount] = {
    {"stat_Reserved1", 50, 59},
    {"stat_Reserved3", 52, 61},
    {"stat_Reserved4", 53, 62},
};

// One direction's counters. The words are atomic because the snapshot record is written by its thread
// while the console reads it; each word is read and written whole.
struct BurstDirectionStats {
    std::atomic<uint32_t> anCounter[kBurstCounterCount];
};

// The counters as plain values, taken word by word (a record being refreshed may mix two cycles).
struct BurstCounterValues {
    uint32_t an[kBurstCounterCount];
};
BurstCounterValues DemoTakeBurstCounters(const BurstDirectionStats& stats);

// Reads one counter of a direction from the Burst device into its word of pStats; the result goes
// through DemoCheckResult, and a failed read leaves the word as it was.
void DemoReadBurstCounter(BurstDirection nDirection, int nCounter, BurstDirectionStats* pStats);

// Frame rate of one cycle. Returns true when the counter moved forward (the frame-reference line is
// printed); *pnFps is then 0 on the first cycle ever (previous 0), else the growth of the low word.
bool DemoFrameRate(uint64_t nPrevCount, uint64_t nCount, int32_t* pnFps);

// Appends "<label><mark><value>", the value in its form.
void DemoAppendCounter(std::string* pText, const char* pszLabel, const char* pszMark, BurstPrintForm nForm,
                       uint32_t nValue);

// "Burst Recv:: ..." / "Burst Send:: ..." with the timestamp of nNow before it.
void DemoPrintStatsLine(BurstDirection nDirection, uint64_t nNow, const BurstCounterValues& values);
// "Burst FRef:: ..." with the timestamp of nNow before it and the record's own time in parentheses.
void DemoPrintFrameRefLine(uint64_t nNow, int32_t nFps, uint64_t nCounter, uint64_t nRecordTime);

// Runs while g_bStatsThread is set and g_bQuit is clear. Only one instance runs at a time: 't' starts
// a thread only when none is alive, and a thread that finds the flag set again as it leaves goes on.
uint32_t DemoStatsThread(void* pArg);
void DemoCmdStatsToggle(char key);    // t

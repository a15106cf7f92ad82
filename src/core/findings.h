// Findings: what a run's figures show to be wrong, as data; the verdict, the reasons and every results
// writer are made from them.
// SPDX-License-Identifier: MIT
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Whose fault a finding is. The board's and the line's fail the run; the host's and the setup's make it
// invalid (a kind with a verdict of its own, such as the test being off, gives that verdict).
enum class DemoCulprit { kBoard, kLine, kHost, kSetup };

// What a run can find. One row each in kFindingRules (core/findings.cpp).
enum class DemoFindingKind {
    kSetupFailed,          // a call of the start-up failed: nothing was tested; detail: the call and its text
    kTestOff,              // the pattern test was off at the end
    kAborted,              // the run ended before its time; detail: why
    kNoFrames,
    kSecondsNoFrames,
    kGammaCell,            // the gamma errors of one frame position (Li, timeslot)
    kGammaCells,           // gamma errors in more cells than are named; detail: "9 of 256"
    kWiring,
    kAllOnes,              // a Li all ones (AIS) that no underrun explains; detail: for how long ("15 s")               // a position receiving another's bytes; detail: the words ("Li 2 and Li 3 swapped")
    kPrbsNoSync,
    kPrbsBitErrors,
    kPrbsSyncLosses,
    kFrameRefNotRising,
    kFramesLost,           // with no receive overrun to explain them
    kFramesLostBeyondRing, // beyond what the receive overruns can explain; detail: the ring's frames
    kIdleReceived,         // with no transmit underrun to explain them
    kRxOverruns,
    kFramesLostInOverruns,
    kTxUnderruns,
    kIdleSentInUnderruns,
    kRecordQueueFull,
    kRecordWriteFailed,
    kBuffersNotRecorded,
    kLineEvent,            // one named event of a line interface; detail: its text, first: its time
    kMoreLineEvents,       // the line events past the named ones
    kLayer1Down,           // detail: the polls in all
    kLayer1Unread,         // detail: the polls in all
    kBurstErrors,          // detail: the first of them, first: its time
    kOtherDeviceEvents,    // events of other device types; detail: the first with its device and code
    kErrorLines,
    kEventCallsFailed,     // waits of the event threads and re-posts that failed
    kCounterReadsFailed,
    kNotReceiving,
};
constexpr int32_t kFindingKinds = static_cast<int32_t>(DemoFindingKind::kNotReceiving) + 1;

// The part of the run a finding is about, as the results show the parts judged: the finding's Li, its
// Li as one whose events are named (the line's own reasons, "Li 2 ..."), every Li whose events are
// named, the frame reference, the host, the driver calls.
enum class DemoFindingPart { kLi, kLiEvent, kLisNamed, kFrameRef, kHost, kDriver };
// The count of the progress line a finding's count adds to.
enum class DemoFindingTally { kNone, kPattern, kHost, kLine };   // pattern errors, host events, line events

struct DemoFinding {
    DemoFindingKind kind;
    DemoCulprit culprit;
    int32_t nLi;           // -1: none
    int32_t nTs;           // -1: none
    uint64_t nCount;
    std::string first;     // when it first happened, where known ("01-02 03:04:05.006"); empty otherwise
    std::string detail;    // what the kind's wording needs besides the numbers
};

// A kind's row: its name in the results files, its culprit, its part, its tally, its place among the
// reasons (lower first; kinds of one place keep the order they were found in), its wording ({n} the
// count, {li}, {ts}, {detail}) and the verdict it gives of its own (null: the culprit's).
struct DemoFindingRule {
    DemoFindingKind kind;
    const char* pszName;
    DemoCulprit culprit;
    DemoFindingPart part;
    DemoFindingTally tally;
    int32_t nPlace;
    const char* pszWording;
    const char* pszVerdict = nullptr;
};

const DemoFindingRule& DemoFindingRuleOf(DemoFindingKind kind);
// "board", "line", "host", "setup".
const char* DemoCulpritName(DemoCulprit culprit);
// Adds a finding of the kind, its culprit from the kind's row.
void DemoFindingAdd(std::vector<DemoFinding>* pFindings, DemoFindingKind kind, int32_t nLi, int32_t nTs,
                    uint64_t nCount, std::string detail = std::string(), std::string first = std::string());
// The finding in words, as the reasons show it: "2 gamma errors at Li 1 timeslot 2".
std::string DemoFindingText(const DemoFinding& finding);
// Puts the findings in the reasons' order (by their kinds' places; the order found within a place).
void DemoFindingsSort(std::vector<DemoFinding>* pFindings);
// How many of the findings, from the first, the verdict names: only the first when its kind gives a
// verdict of its own, else all.
size_t DemoFindingsNamed(const std::vector<DemoFinding>& findings);
// The reasons: the texts of the findings the verdict names, in order.
std::vector<std::string> DemoFindingsReasons(const std::vector<DemoFinding>& findings);
// The sum of the counts of the findings whose kind adds to the tally.
uint64_t DemoFindingsTally(const std::vector<DemoFinding>& findings, DemoFindingTally tally);

// PRBS pattern engine: the generator and the checker of the test patterns (ITU-T O.150: 2^15-1 and the
// longer ones per line interface, 2^11-1 per timeslot; QRSS and the fixed T1 words per line interface),
// carried in the line's data timeslots only.
// SPDX-License-Identifier: MIT
#pragma once
#include <cstdint>
#include "burst/frame.h"
#include "pattern/g821.h"
#include "pattern/prbs/prbs_register.h"
#include "pattern/prbs/prbs_patterns.h"

constexpr int32_t kPrbsMaxStreams = kFrameBytes;
constexpr int32_t kPrbsFramesPerSecond = 8000;
// Sync: the stream's last received bits, loaded into the pattern's register, predict the next bits; this
// many bytes in a row predicted right (from a register the pattern can hold) give sync.
constexpr uint32_t kPrbsSyncBytes = 8;
// Loss of sync as O.150 (4.2) has it: a bit error ratio of 0.20 or worse over a second, declared once the
// second's errors reach a fifth of its bits; or the phase unambiguously lost: kPrbsPhaseErrors bit errors
// or more within kPrbsPhaseBits checked bits, counted from an errored byte. A stream out of phase is
// wrong in half its bits (128 of 256, missed with a chance of 2e-4 a window); a line at a bit error ratio
// of 0.2 reaches 100 in 256 with a chance of 2e-12 a window, at 0.1 of 1e-34.
constexpr uint32_t kPrbsLossRatioDivisor = 5;
constexpr uint32_t kPrbsPhaseBits = 256;
constexpr uint32_t kPrbsPhaseErrors = 100;
// A second is severely errored from a bit error ratio of 1e-3 (G.821).
constexpr uint32_t kPrbsSevereRatioDivisor = 1000;
constexpr int32_t kPrbsFrameWords = kFrameBytes / 8;
// Pattern 11 looks 11 bytes back in a stream that moves one byte a frame.
constexpr int32_t kPrbsHistoryFrames = 11;

// The line's data timeslots, which carry every pattern, in line order: a contiguous range. The others
// are sent as 0xFF and not checked.
struct PrbsTimeslots {
    int32_t nFirstTs;
    int32_t nLastTs;
};
// E1 framed (TS 0 carries the frame alignment): 1-31; E1 unframed (frame format 3): 0-31; T1, every frame
// format: the 24 channels in timeslots 1-24 (the F-bit is the framer's).
PrbsTimeslots DemoPrbsTimeslotsFor(int32_t nLiMode, int32_t nE1FrameFormat);

// One checked stream. Counters count from the last clear; the sync state does not.
struct PrbsStream {
    int32_t bInSync;
    int32_t bHadSync;         // in sync at some time since the checker started: its seconds count from then
    uint32_t nMatched;        // hunting: bytes in a row predicted right
    uint32_t nClean;          // in sync: checked bytes in a row without a bit error
    PrbsRegister ref;         // in sync: the reference (valid while the lane is not trusted)
    uint32_t nPhaseBits;      // in sync: bits checked since the phase window opened at an errored byte; 0 closed
    uint32_t nPhaseErrors;
    uint64_t nBits;           // bits checked in sync (clean frames since nFastFrom not yet added)
    uint64_t nBitErrors;
    uint64_t nSyncLosses;
    uint64_t nFastFrom;       // frames from here to the checker's count were clean and are not in nBits
    uint64_t nSecond;         // 1 + the second (frames / 8000) the two fields below belong to; 0 none
    uint64_t nSecondErrors;
    int32_t bSecondSevere;
    G821Counter g821;         // the seconds before the current one
};

// The checker of one highway. Guarded by its lock: the receive thread checks a buffer under it, the
// console reads and clears the counters under it.
struct PrbsChecker {
    int32_t nPattern;                 // a pattern code, or 0 when it never ran
    const PrbsPatternDef* pDef;
    PrbsTimeslots ts;
    int32_t nStreams;                 // 8 (per Li) or 256 (per frame position)
    int32_t nFirstStream;             // the streams checked: nFirstStream to nEndStream - 1 (per frame
    int32_t nEndStream;               // position: those of the data timeslots)
    int32_t nBitsPerFrame;            // per stream
    // The byte recurrence of a clean stream: each byte is the sum of the bytes nLagA and nLagB (0: none)
    // before it, plus nInvert; a lane is trusted after nTrustBytes clean bytes. bFast 0: no recurrence.
    int32_t bFast;
    int32_t nLagA;
    int32_t nLagB;
    uint64_t nInvert;
    uint32_t nTrustBytes;
    uint64_t nFrames;                 // frames checked since the last clear; seconds are counted in them
    uint64_t nIdleFrames;             // frames of idle fill passed over since the last clear
    int32_t bTakeUp;                  // frames were skipped: the next frame may take up each stream's phase
    // The frames received last, oldest first, the last at the end: a pattern per Li uses the last one,
    // pattern 11 all of them.
    uint8_t history[kPrbsHistoryFrames * kFrameBytes];
    // 0xFF in a lane (a Li, or a frame position for 11) whose reference equals the last received bytes,
    // as far back as the byte recurrence looks: such a lane is checked against the received data itself,
    // eight lanes a word.
    uint64_t trusted[kPrbsFrameWords];
    int32_t nUntrusted;
    PrbsStream streams[kPrbsMaxStreams];
};

// The generator of the sender: the frames it sent last, laid out as in PrbsChecker; QRSS, whose bits no
// byte recurrence gives, runs a register per Li.
struct PrbsGenerator {
    int32_t nPattern;
    const PrbsPatternDef* pDef;
    PrbsTimeslots ts;
    int32_t bFast;                    // the byte recurrence of PrbsChecker
    int32_t nLagA;
    int32_t nLagB;
    uint64_t nInvert;
    uint8_t history[kPrbsHistoryFrames * kFrameBytes];
    PrbsRegister regs[kLiCount];
};

// Generator: starts with every register stage at one; fills whole frames of cbLength bytes and runs on.
// Timeslots that carry no data are sent as 0xFF.
void DemoPrbsGeneratorStart(PrbsGenerator* pGen, int32_t nPattern, PrbsTimeslots ts);
void DemoPrbsFill(PrbsGenerator* pGen, uint8_t* pBuffer, int32_t cbLength);
// Checker: starts hunting on every stream with cleared counters; checks whole frames of cbLength bytes.
void DemoPrbsCheckerStart(PrbsChecker* pChecker, int32_t nPattern, PrbsTimeslots ts);
// A frame of idle fill (every byte 0xFF: the board sent it because the sender was late) is passed over
// and counted, not checked, for the patterns per Li, which never fill a frame with ones; the pattern
// resumes after it. Pattern 11 can (its streams run alike), so there such a frame is checked.
void DemoPrbsCheck(PrbsChecker* pChecker, const uint8_t* pBuffer, int32_t cbLength);
void DemoPrbsCheckerClear(PrbsChecker* pChecker);
// nFrames frames were lost before the next buffer (the frame reference id jumped): every stream in sync
// moves on by the bits they carried, so that the frames after the gap check clean. The lost frames are not
// checked: no bits, errors or seconds of theirs are counted. A hunting stream hunts on. Some of the lost
// frames may have been idle fill, which carried no pattern: for the patterns per Li the first frame after
// the gap that is the pattern without an error from its own first bytes on sets each stream's phase.
void DemoPrbsSkipFrames(PrbsChecker* pChecker, uint64_t nFrames);
// Adds the clean frames not yet counted to every stream's bits (before the counters are read).
void DemoPrbsSettle(PrbsChecker* pChecker);
// The stream's seconds as if the measurement ended now: the seconds before and the current one so far.
G821Figures DemoPrbsStreamSeconds(const PrbsChecker& checker, int32_t nStream);
// The stream that the byte at nFramePos (Li + 8 x TS) of a frame belongs to; -1 for a timeslot without data.
int32_t DemoPrbsStreamAt(const PrbsPatternDef& def, PrbsTimeslots ts, int32_t nFramePos);
// Bit errors put in at a rate: each data bit of a stream flipped with a chance of 10^-nRateExp, the
// others not, drawn from a fixed seed, so that a run can be repeated.
struct PrbsInserter {
    int32_t nRateExp;   // 3 to 9; 0: none
    uint64_t nRng;
    uint64_t nGap;      // data bits to pass before the next flipped one
};
void DemoPrbsInserterStart(PrbsInserter* pInserter, int32_t nRateExp, uint64_t nSeed);
// Flips data bits of whole frames of cbLength bytes; adds one to pInserted[stream] for each.
void DemoPrbsInsertErrors(PrbsInserter* pInserter, const PrbsPatternDef& def, PrbsTimeslots ts, uint8_t* pBuffer,
                          int32_t cbLength, uint64_t* pInserted);
// The pattern's name as the lines show it: "2^15-1 (O.151)".
const char* DemoPatternName(int32_t nPattern);

// Options record filled once from the command-line switches.
// SPDX-License-Identifier: MIT
#pragma once
#include <atomic>
#include <cstdint>

constexpr int kLogPathChars = 260;  // szLogFile holds at most 259 characters and its terminator
constexpr int32_t kLiModeT1 = 1;    // nLiMode of a T1 line interface (E1 is 2)
constexpr int32_t kResultsFilesMax = 4;   // /R paths kept: one per results writer

struct DemoOptions {
    const char* pszInputScript;   // text after /Z, not copied; null without /Z
    int32_t bNoExitPrompt;        // /Q
    char szLogFile[kLogPathChars];
    int32_t nBoardType;           // 39 by default, /TU gives 89
    int32_t nLiCount;
    int32_t nBurstHighways;
    // Written by console keys 0-7 on the console thread; read by the burst receive thread.
    std::atomic<int32_t> nActiveLi;
    int32_t nLiMode;              // 2 = E1, 1 = T1
    uint32_t nBoardNumber;
    int32_t bDisableBurstTx;
    int32_t bDisableBurstRx;
    int32_t bRxEqualizer;
    int32_t nTermination;
    int32_t bMonitorMode;
    int32_t bFrontEndAmplifier;
    uint32_t nRxThresholdMv;
    int32_t nT1LineCode;
    int32_t nT1FrameFormat;
    int32_t nE1LineCode;
    int32_t nE1FrameFormat;
    int32_t nClockSource;         // 0 internal, 3 H.100 A-clock, 10 + n recovered from Li n
    uint32_t nTestSeconds;        // /X: length of the unattended test; 0 without it
    // /R: the results files' paths as typed, in the order first given, empty where none; a later /R of
    // a path the same writer takes replaces the earlier one (core/switches.h DemoSetResultsWriterOf).
    char szResultsFiles[kResultsFilesMax][kLogPathChars];
    int32_t nPrbsPattern;         // /P: a pattern code (pattern/prbs/prbs_patterns.h) of the unattended test and x; 0 without it
};

constexpr uint32_t kTestSecondsMax = 604800;  // one week

// Filled by DemoParseCommandLine before any thread starts; afterwards only nActiveLi changes.
extern DemoOptions g_Options;

// Frame and buffer geometry shared by the sender, the receiver and the gamma test.
// SPDX-License-Identifier: MIT
#pragma once
#include <cstdint>
#include "core/board.h"

constexpr int kTimeslots = 32;
constexpr int kFrameBytes = kLiCount * kTimeslots;         // 256; byte of (Li, TS) at Li + TS * 8
constexpr int kBufferFrames = 128;
constexpr int kBufferBytes = kFrameBytes * kBufferFrames;   // 32768
constexpr int kTransferFrames = 8;                          // frames per DMA transfer (1 ms)
constexpr int kBurstHighways = 2;                           // records per direction
constexpr int kWordBytes = 8;                               // a 64-bit word: Li 0-7 of one timeslot
constexpr int32_t kAllTimeslots = -1;                       // a file carries every timeslot, not one

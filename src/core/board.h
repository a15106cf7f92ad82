// The boards this program drives: their device types, their line interfaces and the handles of their devices.
// SPDX-License-Identifier: MIT
#pragma once
#include <cstdint>
#include "platform/zem_drv.h"

constexpr int32_t kBoardVorn8MUsb = 89;    // controller, quad device, eight line interfaces, Burst (/TU)
constexpr int32_t kBoardVorn8Usb = 90;     // controller and Burst
constexpr int32_t kBoardTypeDefault = 39;  // the type the program starts with when no switch names one
constexpr int kLiCount = 8;                // line interfaces on the board; a frame holds a byte of each
constexpr int kOctalLiCount = 2;           // quad device slots; only entry 0 is opened
constexpr ZEM_HANDLE kTssNotOpen = -1;

struct PhysDevs {
    ZEM_HANDLE hVornController;
    ZEM_HANDLE hLi[kLiCount];
    ZEM_HANDLE hOctalLi[kOctalLiCount];
    ZEM_HANDLE hBurst;
    ZEM_HANDLE hTss;
};

// Written by the start-up stages before any thread starts; read-only afterwards.
extern PhysDevs g_hPhysDevs;

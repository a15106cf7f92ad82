// Status extracted from a driver result code.
// SPDX-License-Identifier: MIT
#pragma once
#include <cstdint>

// The low byte when it exceeds 29, else the code masked with 0x800000FF.
constexpr uint32_t ResultStatus(int32_t nCode) {
    const uint32_t nBits = static_cast<uint32_t>(nCode);
    return (nBits & 0xFFu) > 29u ? (nBits & 0xFFu) : (nBits & 0x800000FFu);
}

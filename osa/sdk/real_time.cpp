// The maker's OS layer has no real-time call: with it the threads run at the priority they start with.
// SPDX-License-Identifier: MIT
#include <cstdio>
#include "platform/osa.h"

int32_t OsaThreadRealTime(int32_t, char* pszWhy, size_t cbWhy) {
    if (pszWhy != nullptr && cbWhy > 0) std::snprintf(pszWhy, cbWhy, "not offered by the OS layer");
    return 0;
}

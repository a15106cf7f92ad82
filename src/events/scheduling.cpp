// Real-time scheduling of the threads that serve the board: asked through the OS layer, the answer kept
// for the summary and the results file.
// SPDX-License-Identifier: MIT
#include "events/scheduling.h"
#include <mutex>
#include "platform/osa.h"

namespace {

std::mutex s_lock;
int32_t s_nAsked = 0;        // guarded by s_lock
int32_t s_nGranted = 0;      // guarded by s_lock
std::string s_why;           // guarded by s_lock: one clause per thread

}  // namespace

void DemoBoardThreadRealTime(const char* pszThread) {
    char szWhy[160] = "";
    const int32_t bGranted = OsaThreadRealTime(kBoardThreadPriority, szWhy, sizeof(szWhy));
    std::lock_guard<std::mutex> guard(s_lock);
    ++s_nAsked;
    if (bGranted != 0) ++s_nGranted;
    s_why += (s_why.empty() ? "" : "; ") + std::string(pszThread) + ": " + szWhy;
}

const char* DemoSchedulingGot(std::string* pWhy) {
    std::lock_guard<std::mutex> guard(s_lock);
    if (pWhy != nullptr) *pWhy = s_nAsked == 0 ? "the board's threads have not started" : s_why;
    return s_nAsked > 0 && s_nGranted == s_nAsked ? "realtime" : "normal";
}

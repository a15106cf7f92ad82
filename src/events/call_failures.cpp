// Driver calls of the event threads that fail: counted for the verdict, and the loop that made them
// waits before it calls again.
// SPDX-License-Identifier: MIT
#include "events/call_failures.h"
#include <atomic>
#include "core/output.h"

namespace {

std::atomic<uint64_t> s_nFailed[2];   // per DemoEventCall; added to by the event threads

}  // namespace

void DemoEventCallFailed(DemoEventCall call) { s_nFailed[static_cast<int32_t>(call)].fetch_add(1); }

uint64_t DemoEventCallFailuresOf(DemoEventCall call) { return s_nFailed[static_cast<int32_t>(call)].load(); }

uint64_t DemoEventCallFailures(void) {
    return DemoEventCallFailuresOf(DemoEventCall::kWait) + DemoEventCallFailuresOf(DemoEventCall::kRepost);
}

int32_t DemoWaitForQueueEvent(ZEM_HANDLE hEvent) {
    const int32_t nResult = ZemDrvWaitForSingleEvent(hEvent, ZEM_WAIT_FOREVER);
    if (nResult < 0) {
        DemoEventCallFailed(DemoEventCall::kWait);
        DemoRetryWait();
    }
    return nResult;
}

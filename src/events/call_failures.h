// Driver calls of the event threads that fail: counted for the verdict, and the loop that made them
// waits before it calls again.
// SPDX-License-Identifier: MIT
#pragma once
#include <cstdint>
#include "platform/zem_drv.h"

// The calls counted here. Reads of a queue that fail are ERROR lines already (DemoCheckResult); waits
// and re-posts are not reported that way, so they are counted here.
enum class DemoEventCall : int32_t { kWait = 0, kRepost = 1 };

// Re-posts that fail in a row before the main event thread waits: one failure (a full receive queue
// while the receive thread is late) costs nothing, a re-post that keeps failing is made a few times a
// second at most.
constexpr int32_t kRepostFailuresBeforeWait = 2;

// Counts a failed call; from any thread.
void DemoEventCallFailed(DemoEventCall call);
// Failed waits on the event queues' events and failed re-posts to the burst receive queue since the
// program started.
uint64_t DemoEventCallFailures(void);
uint64_t DemoEventCallFailuresOf(DemoEventCall call);
// Waits on hEvent without a limit, as the event threads do; a wait that fails is counted and the
// thread waits DemoRetryWait before it goes on, so that a wait that fails at once never spins the
// thread (which may run at a real-time priority). Returns the wait's result.
int32_t DemoWaitForQueueEvent(ZEM_HANDLE hEvent);

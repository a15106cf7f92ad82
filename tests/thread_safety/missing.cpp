// Compiled by the thread-safety check: the same write with the lock forgotten must not build.
// SPDX-License-Identifier: MIT
#include "burst/receiver.h"

void CountBuffer(BurstReceiverState& record) { ++record.nBuffersReceived; }

// Compiled by the thread-safety check: a receiver field written with the record's lock held.
// SPDX-License-Identifier: MIT
#include "burst/receiver.h"

void CountBuffer(BurstReceiverState& record) {
    DemoRecordGuard guard(record.lock);
    ++record.nBuffersReceived;
}

// Process exit handler: closes the send and receive files, then the log.
// SPDX-License-Identifier: MIT
#include "burst/exit_files.h"
#include <chrono>
#include "burst/receiver.h"
#include "burst/record_writer.h"
#include "burst/sender.h"
#include "core/lock.h"
#include "core/options.h"
#include "core/output.h"

namespace {

constexpr auto kCloseWait = std::chrono::seconds(2);

// A data file may be in use on the thread that holds its record's lock; that thread finishes its
// buffer first. When the lock cannot be had in time (its holder waits for an answer), the process
// end flushes and closes the stream instead.
template <typename Record>
void DemoCloseRecordFile(Record& record) {
    if (!record.lock.TryLockUntil(std::chrono::system_clock::now() + kCloseWait)) return;
    if constexpr (requires { record.nFramesAhead; }) {
        // The receive file: closed by its writer, after the buffers queued for it.
        DemoReceiverDropFile(&record);
        record.lock.Unlock();
        return;
    } else {
        // A file the step reads with the lock released is left to the process end: the step may never
        // come back to close it.
        if (record.file.pFile != record.file.pInUse) DemoSharedFileDrop(&record.file);
        record.file.pFile = nullptr;
        record.lock.Unlock();
    }
}

}  // namespace

void DemoFinishRecording(void) {
    for (int32_t i = 0; i < g_Options.nBurstHighways && i < kBurstHighways; ++i) DemoCloseRecordFile(g_BurstReceiver[i]);
    DemoRecordWriterFinish(kRecordFinishMs);
}

void DemoCloseFiles(void) {
    for (int32_t i = 0; i < g_Options.nBurstHighways && i < kBurstHighways; ++i) {
        DemoCloseRecordFile(g_BurstSender[i]);
        DemoCloseRecordFile(g_BurstReceiver[i]);
    }
    DemoRecordWriterFinish(kRecordFinishMs);
    DemoCloseLog();
}

// Process exit handler: closes the send and receive files, then the log.
// SPDX-License-Identifier: MIT
#pragma once
#include <cstdint>

// How long the end waits for the receive file's writer to write what is queued and close the files;
// what it has not written by then is counted as not recorded.
constexpr int32_t kRecordFinishMs = 2000;

// Ends recording before the figures of the end are taken: each receiver's file is handed to its writer
// to close (the receivers go on without one), and the writer gets kRecordFinishMs for what is queued
// (DemoRecordWriterFinish), so that the summary and the results count the buffers it did not take.
// From any thread but the receive thread; once more it finds nothing to wait for.
void DemoFinishRecording(void);
// Process exit handler: closes the send and the receive files (the writer gets kRecordFinishMs, as
// above), then the log.
void DemoCloseFiles(void);

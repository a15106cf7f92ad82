// Receive file writer: a bounded queue of buffers and one thread that writes them to their files.
// SPDX-License-Identifier: MIT
#include "burst/record_writer.h"
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include "core/never_destroyed.h"
#include "core/output.h"
#include "platform/osa.h"

namespace {

// Closes ride in the same queue, in order after their file's buffers; a few places beyond the buffers'
// are kept for them, so a full queue never refuses a close.
constexpr int32_t kCloseReserve = 8;
constexpr int32_t kQueueEntries = kRecordQueueBuffers + kCloseReserve;
// The writer writes in batches: woken by the first entry into an empty queue, it waits for this many
// entries or kBatchLag, whichever comes first, then writes all there are. Each wake-up costs more than
// the write of a buffer, so a batch of eight takes its wake-ups from one a buffer to two in eight; the
// file trails the receive step by at most kBatchLag. A close or a drain is written at once.
constexpr int32_t kBatchEntries = 8;
constexpr auto kBatchLag = std::chrono::milliseconds(200);

struct RecordEntry {
    FILE* pFile;
    int32_t nSourceId;
    int32_t bAllTimeslots;
    int32_t cbData;      // -1: close pFile
};

struct RecordWriter {
    std::mutex lock;
    std::condition_variable cvWork;      // an entry was queued
    std::condition_variable cvIdle;      // the writer finished an entry
    RecordEntry entries[kQueueEntries];  // guarded by lock
    int32_t nHead;                       // oldest entry; guarded by lock
    int32_t nCount;                      // entries queued, the one being written included; guarded by lock
    int32_t nBuffers;                    // buffers among them; guarded by lock
    int32_t bThread;                     // the writer thread was started; guarded by lock
    int32_t bFull;                       // a full queue was reported and no buffer got in since; guarded by lock
    int32_t bGivenUp;                    // the end gave up on what was queued; guarded by lock
    int32_t bNow;                        // a close or a drain waits: no batch; guarded by lock
    std::atomic<uint64_t> nQueueFull;
    std::atomic<uint64_t> nDropped;
    std::atomic<uint64_t> nWriteFailed;
    std::atomic<uint32_t> nPeak;
};

// Never destroyed: the writer thread may still wait on it while the process ends.
DemoNeverDestroyed<RecordWriter> s_writer;
// The buffers' bytes, slot i for entry i; a slot is written by Put and read by the writer thread only
// while its entry is queued.
uint8_t s_slots[kQueueEntries][kBufferBytes];

// Writes or closes the oldest entry, with the lock let go meanwhile.
void DemoRecordWriterOne(RecordWriter& w, std::unique_lock<std::mutex>& guard) {
    const int32_t nSlot = w.nHead;
    const RecordEntry entry = w.entries[nSlot];
    // Buffers queued when the end gave up on them are counted as not recorded already.
    const bool bWrite = w.bGivenUp == 0;
    guard.unlock();
    if (entry.cbData < 0) {
        std::fclose(entry.pFile);
    } else if (bWrite) {
        // A buffer the file did not take whole is not recorded, as one a full queue refused.
        if (!DemoReceiverWriteData(entry.nSourceId, entry.pFile, entry.bAllTimeslots != 0, s_slots[nSlot], entry.cbData)) {
            w.nWriteFailed.fetch_add(1);
            w.nDropped.fetch_add(1);
        }
    }
    guard.lock();
    w.nHead = (w.nHead + 1) % kQueueEntries;
    --w.nCount;
    if (entry.cbData >= 0) --w.nBuffers;
    w.cvIdle.notify_all();
}

uint32_t DemoRecordWriterMain(void*) {
    RecordWriter& w = s_writer.value;
    std::unique_lock<std::mutex> guard(w.lock);
    for (;;) {
        w.cvWork.wait(guard, [] { return s_writer.value.nCount > 0; });
        // A system-clock deadline: the steady-clock wait of the standard library is invisible to ThreadSanitizer.
        w.cvWork.wait_until(guard, std::chrono::system_clock::now() + kBatchLag, [] {
            return s_writer.value.nCount >= kBatchEntries || s_writer.value.bNow != 0;
        });
        while (w.nCount > 0) DemoRecordWriterOne(w, guard);
        w.bNow = 0;
    }
}

// Takes a free entry (the caller holds the lock); starts the writer thread the first time.
RecordEntry* DemoRecordWriterTake(RecordWriter& w, uint8_t** ppSlot) {
    if (w.bThread == 0) {
        w.bThread = 1;
        OsaThreadStart(DemoRecordWriterMain, nullptr);
    }
    const int32_t nSlot = (w.nHead + w.nCount) % kQueueEntries;
    ++w.nCount;
    if (ppSlot != nullptr) *ppSlot = s_slots[nSlot];
    return &w.entries[nSlot];
}

}  // namespace

void DemoRecordWriterPut(int32_t nSourceId, FILE* pFile, int32_t nSingleTs, const uint8_t* pBuffer, int32_t cbWorking) {
    RecordWriter& w = s_writer.value;
    std::unique_lock<std::mutex> guard(w.lock);
    if (w.nBuffers >= kRecordQueueBuffers || w.nCount >= kQueueEntries) {
        w.nDropped.fetch_add(1);
        if (w.bFull != 0) return;
        w.bFull = 1;
        w.nQueueFull.fetch_add(1);
        guard.unlock();
        DemoPrint("BurstReceiver[%d] Recording queue full: buffers are not recorded until the file catches up\n",
                  nSourceId);
        return;
    }
    w.bFull = 0;
    uint8_t* pSlot = nullptr;
    RecordEntry* pEntry = DemoRecordWriterTake(w, &pSlot);
    ++w.nBuffers;
    if (static_cast<uint32_t>(w.nBuffers) > w.nPeak.load()) w.nPeak.store(static_cast<uint32_t>(w.nBuffers));
    int32_t cbData = cbWorking;
    if (nSingleTs == -1) {
        std::memcpy(pSlot, pBuffer, static_cast<size_t>(cbWorking));
    } else {
        cbData = DemoGatherSingleTs(pBuffer, cbWorking, nSingleTs, pSlot);
    }
    *pEntry = RecordEntry{pFile, nSourceId, nSingleTs == -1 ? 1 : 0, cbData};
    // The writer sleeps until a first entry, then until its batch is whole.
    if (w.nCount == 1 || w.nCount == kBatchEntries) w.cvWork.notify_one();
}

void DemoRecordWriterClose(FILE* pFile) {
    if (pFile == nullptr) return;
    RecordWriter& w = s_writer.value;
    std::unique_lock<std::mutex> guard(w.lock);
    // Closes come from commands and the exit path, a few at a time; should they fill their reserve,
    // the next waits for room.
    w.cvIdle.wait(guard, [] { return s_writer.value.nCount < kQueueEntries; });
    RecordEntry* pEntry = DemoRecordWriterTake(w, nullptr);
    *pEntry = RecordEntry{pFile, 0, 0, -1};
    w.bNow = 1;
    w.cvWork.notify_one();
}

bool DemoRecordWriterDrain(int32_t nMilliseconds) {
    RecordWriter& w = s_writer.value;
    std::unique_lock<std::mutex> guard(w.lock);
    if (w.nCount > 0) {
        w.bNow = 1;
        w.cvWork.notify_one();
    }
    // A system-clock deadline: the steady-clock wait of the standard library is invisible to ThreadSanitizer.
    return w.cvIdle.wait_until(guard, std::chrono::system_clock::now() + std::chrono::milliseconds(nMilliseconds),
                               [] { return s_writer.value.nCount == 0; });
}

uint64_t DemoRecordWriterFinish(int32_t nMilliseconds) {
    RecordWriter& w = s_writer.value;
    {
        std::unique_lock<std::mutex> guard(w.lock);
        if (w.bGivenUp != 0) return 0;
    }
    if (DemoRecordWriterDrain(nMilliseconds)) return 0;
    uint64_t nNotRecorded = 0;
    {
        std::unique_lock<std::mutex> guard(w.lock);
        if (w.bGivenUp != 0 || w.nCount == 0) return 0;
        w.bGivenUp = 1;
        // The buffer being written too: its write may never end.
        nNotRecorded = static_cast<uint64_t>(w.nBuffers);
        w.nDropped.fetch_add(nNotRecorded);
        // No flush or close of these files waits for their reader from now on: not the writer's, not
        // the process end's.
        for (int32_t i = 0; i < w.nCount; ++i) OsaFileStopWaiting(w.entries[(w.nHead + i) % kQueueEntries].pFile);
    }
    DemoPrint("Receive file: %llu buffers not recorded (its writer took nothing more within %d ms)\n",
              static_cast<unsigned long long>(nNotRecorded), static_cast<int>(nMilliseconds));
    return nNotRecorded;
}

void DemoRecordWriterTouch(void) {
    // Written, not only read: a page read first maps the shared zero page and faults again when written.
    for (auto& slot : s_slots) std::memset(slot, 0, sizeof(slot));
}

DemoRecordWriterFigures DemoRecordWriterCounts(void) {
    RecordWriter& w = s_writer.value;
    return {w.nQueueFull.load(), w.nDropped.load(), w.nPeak.load(), w.nWriteFailed.load()};
}

int32_t DemoGatherSingleTs(const uint8_t* pBuffer, int32_t cbLength, int32_t nSingleTs, uint8_t* pSide) {
    // Start at the first frame whose position lies inside the buffer (an index below -1 has none in
    // its first frames).
    int64_t nPos = nSingleTs;
    if (nPos < 0) nPos += ((-nPos + kFrameBytes - 1) / kFrameBytes) * kFrameBytes;
    int32_t nGathered = 0;
    for (; nPos < cbLength && nGathered < kBufferFrames; nPos += kFrameBytes) pSide[nGathered++] = pBuffer[nPos];
    return nGathered;
}

bool DemoReceiverWriteData(int32_t nSourceId, FILE* pFile, bool bAllTimeslots, const uint8_t* pData, int32_t cbData) {
    const size_t cbWritten = std::fwrite(pData, 1, static_cast<size_t>(cbData), pFile);
    if (cbWritten == static_cast<size_t>(cbData)) return true;
    if (bAllTimeslots) {
        DemoPrint("BurstReceiver[%d] Error: Could not write data to file.  (nFrameLen=%d, cbWritten=%d) \n", nSourceId,
                  cbData, static_cast<int>(cbWritten));
    } else {
        DemoPrint("BurstReceiver[%d] Error: Could not write data to file.  (byteCount=%d, cbWritten=%d) \n",
                  nSourceId, cbData, static_cast<int>(cbWritten));
    }
    return false;
}

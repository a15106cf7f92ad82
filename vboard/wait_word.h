// A word that a thread sleeps on without holding the board's lock.
// SPDX-License-Identifier: MIT
#ifndef VBOARD_WAIT_WORD_H
#define VBOARD_WAIT_WORD_H

#include <atomic>
#include <chrono>
#include <cstdint>
#if !defined(__linux__)
#include <condition_variable>
#include <mutex>
#endif

// Sleeping on a condition variable under the board's lock costs every wake a further system call on
// Linux: the woken thread takes the lock back as if it were contended, so its next unlock must wake
// someone. At the line rate that was a third of the process's system calls. A thread that has nothing
// to do with the board while it sleeps sleeps here instead: its waker changes nValue, then wakes it,
// and that costs one call when someone sleeps and none when nobody does.
struct VbWaitWord {
    std::atomic<uint32_t> nValue{0};
    std::atomic<uint32_t> nSleepers{0};
#if !defined(__linux__)
    std::mutex mtx;
    std::condition_variable cv;
#endif
};

// Sleeps while word.nValue is nExpected, at most until tUntil (time_point::max(): no limit). May
// return early; the caller looks again.
void VbWaitWordSleep(VbWaitWord& word, uint32_t nExpected, std::chrono::steady_clock::time_point tUntil);
// Wakes every sleeper. Called after nValue was changed.
void VbWaitWordWake(VbWaitWord& word);

#endif  // VBOARD_WAIT_WORD_H

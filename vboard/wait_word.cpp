// Sleeping on a word: the futex on Linux, a condition variable of the word's own elsewhere.
// SPDX-License-Identifier: MIT
#include "wait_word.h"
#include <climits>
#if defined(__linux__)
#include <linux/futex.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>
#endif

#if defined(__linux__)

static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) && std::atomic<uint32_t>::is_always_lock_free,
              "the futex sleeps on the atomic's own four bytes");

void VbWaitWordSleep(VbWaitWord& word, uint32_t nExpected, std::chrono::steady_clock::time_point tUntil) {
    // Announced before the value is looked at, so that a waker that changed the value either sees the
    // sleeper or the sleeper sees the new value; the kernel looks at the value again before sleeping.
    word.nSleepers.fetch_add(1);
    if (word.nValue.load() == nExpected) {
        auto* pWord = reinterpret_cast<uint32_t*>(&word.nValue);
        if (tUntil == std::chrono::steady_clock::time_point::max()) {
            syscall(SYS_futex, pWord, FUTEX_WAIT_PRIVATE, nExpected, nullptr, nullptr, 0);
        } else {
            // The steady clock is CLOCK_MONOTONIC, the clock of an absolute FUTEX_WAIT_BITSET.
            const auto nNs =
                std::chrono::duration_cast<std::chrono::nanoseconds>(tUntil.time_since_epoch()).count();
            timespec until{};
            until.tv_sec = static_cast<time_t>(nNs / 1000000000);
            until.tv_nsec = static_cast<long>(nNs % 1000000000);
            if (nNs > 0) {
                syscall(SYS_futex, pWord, FUTEX_WAIT_BITSET_PRIVATE, nExpected, &until, nullptr,
                        FUTEX_BITSET_MATCH_ANY);
            }
        }
    }
    word.nSleepers.fetch_sub(1);
}

void VbWaitWordWake(VbWaitWord& word) {
    if (word.nSleepers.load() == 0) return;
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word.nValue), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

#else

void VbWaitWordSleep(VbWaitWord& word, uint32_t nExpected, std::chrono::steady_clock::time_point tUntil) {
    std::unique_lock<std::mutex> lock(word.mtx);
    const auto changed = [&word, nExpected] { return word.nValue.load() != nExpected; };
    if (tUntil == std::chrono::steady_clock::time_point::max()) {
        word.cv.wait(lock, changed);
    } else {
        word.cv.wait_until(lock, tUntil, changed);
    }
}

void VbWaitWordWake(VbWaitWord& word) {
    // Taken once so that a sleeper between its look at the value and its wait cannot miss the wake.
    { std::lock_guard<std::mutex> lock(word.mtx); }
    word.cv.notify_all();
}

#endif

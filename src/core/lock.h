// Locks whose rules the compiler checks: thin wrappers over the standard mutexes, annotated for Clang's
// thread-safety analysis (-Wthread-safety), so that a field read or written without its lock is a build
// error. Other compilers see plain mutexes.
// SPDX-License-Identifier: MIT
#pragma once
#include <chrono>
#include <mutex>

#if defined(__clang__)
#define DEMO_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define DEMO_THREAD_ANNOTATION(x)
#endif

#define DEMO_CAPABILITY(x) DEMO_THREAD_ANNOTATION(capability(x))
#define DEMO_SCOPED_CAPABILITY DEMO_THREAD_ANNOTATION(scoped_lockable)
#define DEMO_GUARDED_BY(x) DEMO_THREAD_ANNOTATION(guarded_by(x))
#define DEMO_PT_GUARDED_BY(x) DEMO_THREAD_ANNOTATION(pt_guarded_by(x))
#define DEMO_REQUIRES(...) DEMO_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define DEMO_EXCLUDES(...) DEMO_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#define DEMO_ACQUIRE(...) DEMO_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define DEMO_RELEASE(...) DEMO_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define DEMO_TRY_ACQUIRE(...) DEMO_THREAD_ANNOTATION(try_acquire_capability(__VA_ARGS__))
#define DEMO_NO_THREAD_SAFETY_ANALYSIS DEMO_THREAD_ANNOTATION(no_thread_safety_analysis)

// A standard mutex under the names the analysis knows. DemoLock is a plain mutex. DemoRecordLock is the
// lock of a data record (sender, receiver): recursive, because the exit handler may run on a thread that
// holds it, and timed, because the exit handler waits for it only so long.
template <typename MutexType>
class DEMO_CAPABILITY("mutex") DemoBasicLock {
public:
    void Lock() DEMO_ACQUIRE() { m_mutex.lock(); }
    void Unlock() DEMO_RELEASE() { m_mutex.unlock(); }
    // The standard names too, for std::lock_guard and std::unique_lock (the tests use them).
    void lock() DEMO_ACQUIRE() { m_mutex.lock(); }
    void unlock() DEMO_RELEASE() { m_mutex.unlock(); }
    // Timed locks only. A system-clock deadline: the steady-clock wait of the standard library is
    // invisible to ThreadSanitizer.
    bool TryLockUntil(std::chrono::system_clock::time_point deadline) DEMO_TRY_ACQUIRE(true) {
        return m_mutex.try_lock_until(deadline);
    }

private:
    MutexType m_mutex;
};

using DemoLock = DemoBasicLock<std::mutex>;
using DemoRecordLock = DemoBasicLock<std::recursive_timed_mutex>;

// Holds a lock for a scope; Unlock and Lock let it go and take it again inside the scope (a file written
// with the record's lock released).
template <typename LockType>
class DEMO_SCOPED_CAPABILITY DemoLockGuard {
public:
    explicit DemoLockGuard(LockType& lock) DEMO_ACQUIRE(lock) : m_lock(lock) { m_lock.Lock(); }
    ~DemoLockGuard() DEMO_RELEASE() {
        if (m_bHeld) m_lock.Unlock();
    }
    void Unlock() DEMO_RELEASE() {
        m_lock.Unlock();
        m_bHeld = false;
    }
    void Lock() DEMO_ACQUIRE() {
        m_lock.Lock();
        m_bHeld = true;
    }
    DemoLockGuard(const DemoLockGuard&) = delete;
    DemoLockGuard& operator=(const DemoLockGuard&) = delete;

private:
    LockType& m_lock;
    bool m_bHeld = true;
};

using DemoRecordGuard = DemoLockGuard<DemoRecordLock>;
using DemoGuard = DemoLockGuard<DemoLock>;

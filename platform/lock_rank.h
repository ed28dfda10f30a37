// Mutexes with a rank. The host takes its locks in one order (ARCHITECTURE.md):
// a thread may take a lock only when its rank is above every lock it already
// holds. Builds with KESTREL_LOCK_RANKS (debug, asan, tsan) check this on
// every lock and stop at once with both names; other builds compile the
// check away and the mutex is the plain standard one.
#pragma once

#include <mutex>
#include <type_traits>

enum class LockRank : int {
    kGuestThreads = 10,  // g_mx: the guest thread tables and the running token
    kClock = 20,         // g_clock_mx: the decrementer and time-base writes
    kHardware = 30,      // g_hw: every register model
    kEfbPeek = 40,       // the EFB copy table's peek lock
    kReadback = 50,      // read-back requests to the video thread
    kRecordQueue = 60,   // the render record queue
    kLeaf = 100,         // locks that take nothing after them
};

#if KESTREL_LOCK_RANKS
// Records that the calling thread takes (or, try_lock, took) `lock`; stops
// the process when its rank is not above every lock the thread holds
// (re-taking a recursive lock it holds is fine, a plain one never is).
void lock_rank_acquire(const void* lock, LockRank rank, const char* name, bool check, bool recursive);
void lock_rank_release(const void* lock);
bool lock_rank_held(const void* lock);
// Stops the process: `name` must be held by the calling thread at `where`.
[[noreturn]] void lock_rank_not_held(const char* name, const char* where);
#endif

template <class Mutex>
class RankedMutex {
public:
    constexpr RankedMutex(LockRank rank, const char* name) : rank_(rank), name_(name) {}
    RankedMutex(const RankedMutex&) = delete;
    RankedMutex& operator=(const RankedMutex&) = delete;

    void lock() {
#if KESTREL_LOCK_RANKS
        lock_rank_acquire(this, rank_, name_, true, kRecursive);
#endif
        mutex_.lock();
    }
    bool try_lock() {
        if (!mutex_.try_lock()) return false;
#if KESTREL_LOCK_RANKS
        lock_rank_acquire(this, rank_, name_, false, kRecursive);  // cannot deadlock: no order to check
#endif
        return true;
    }
    void unlock() {
#if KESTREL_LOCK_RANKS
        lock_rank_release(this);
#endif
        mutex_.unlock();
    }

    // Stops the process in checking builds when the calling thread does not
    // hold this lock; nothing in other builds.
    void assert_held([[maybe_unused]] const char* where) const {
#if KESTREL_LOCK_RANKS
        if (!lock_rank_held(this)) lock_rank_not_held(name_, where);
#endif
    }

    const char* name() const { return name_; }
    LockRank rank() const { return rank_; }

private:
    static constexpr bool kRecursive = std::is_same_v<Mutex, std::recursive_mutex>;

    Mutex mutex_;
    const LockRank rank_;
    const char* const name_;
};

using RankedPlainMutex = RankedMutex<std::mutex>;
using RankedRecursiveMutex = RankedMutex<std::recursive_mutex>;

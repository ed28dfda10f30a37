// The lock-rank check: each thread's held locks, innermost last.
#include "platform/lock_rank.h"

#if KESTREL_LOCK_RANKS

#include <cstdio>
#include <cstdlib>

namespace {

// One entry per acquisition. The name is kept as a pointer, not copied, so the text must outlive
// the hold.
struct Held {
    const void* lock;
    LockRank rank;
    const char* name;
};

// Deep enough for any path through the host: recursive re-entries of g_hw
// count once each.
constexpr int kMaxHeld = 64;

// Per thread, so the check itself needs no lock.
thread_local Held t_held[kMaxHeld];
thread_local int t_count = 0;

[[noreturn]] void stop(const char* text) {
    fputs(text, stderr);
    fflush(stderr);
    abort();
}

}  // namespace

// RankedMutex::lock calls this before it blocks, so a wrong order is reported instead of
// deadlocking. try_lock passes `check` as false, yet the lock is still recorded and counts against
// later ones.
void lock_rank_acquire(const void* lock, LockRank rank, const char* name, bool check, bool recursive) {
    bool reentry = false;
    for (int i = 0; i < t_count; ++i)
        if (t_held[i].lock == lock) reentry = true;
    if (check && !(reentry && recursive)) {
        for (int i = 0; i < t_count; ++i) {
            // Equal ranks stop as well, so two kLeaf locks cannot nest: holding rank 30 permits 40
            // but neither 30 nor 20. Every entry is compared because an unchecked or re-entered
            // lock can put a lower rank last.
            if (static_cast<int>(t_held[i].rank) >= static_cast<int>(rank)) {
                char text[256];
                snprintf(text, sizeof text, "lock order: taking %s (rank %d) while holding %s (rank %d)\n", name,
                         static_cast<int>(rank), t_held[i].name, static_cast<int>(t_held[i].rank));
                stop(text);
            }
        }
    }
    if (t_count == kMaxHeld) stop("lock order: too many locks held\n");
    t_held[t_count++] = {lock, rank, name};
}

void lock_rank_release(const void* lock) {
    // Locks are usually released innermost first; look from the end.
    for (int i = t_count - 1; i >= 0; --i) {
        if (t_held[i].lock == lock) {
            // Closes the gap and keeps the order: releasing B from A, B, C leaves A, C. A
            // recursive lock held twice loses one entry per release.
            for (int j = i; j + 1 < t_count; ++j) t_held[j] = t_held[j + 1];
            --t_count;
            return;
        }
    }
    stop("lock order: releasing a lock this thread does not hold\n");
}

bool lock_rank_held(const void* lock) {
    for (int i = 0; i < t_count; ++i)
        if (t_held[i].lock == lock) return true;
    return false;
}

void lock_rank_not_held(const char* name, const char* where) {
    char text[256];
    snprintf(text, sizeof text, "lock order: %s needs %s held\n", where, name);
    stop(text);
}

#endif

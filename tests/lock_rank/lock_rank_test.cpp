// The lock-rank check, built into this test whatever the build's own setting:
// locks taken in rank order pass, a wrong order or a missing lock stops the
// process at once naming both locks.
#include <gtest/gtest.h>

#include <mutex>

#include "platform/lock_rank.h"

namespace {

RankedPlainMutex guest_threads{LockRank::kGuestThreads, "g_mx"};
RankedPlainMutex clock_lock{LockRank::kClock, "g_clock_mx"};
RankedRecursiveMutex hardware{LockRank::kHardware, "g_hw"};

TEST(LockRank, TheDocumentedOrderPasses) {
    std::lock_guard a(guest_threads);
    std::lock_guard b(clock_lock);
    std::lock_guard c(hardware);
    std::lock_guard again(hardware);  // recursive re-entry
    hardware.assert_held("test");
}

TEST(LockRank, ReleasedLocksNoLongerCount) {
    { std::lock_guard c(hardware); }
    std::lock_guard a(guest_threads);
    std::lock_guard c(hardware);
}

TEST(LockRank, TryLockOutOfOrderCannotDeadlockAndPasses) {
    std::lock_guard c(hardware);
    ASSERT_TRUE(guest_threads.try_lock());
    guest_threads.unlock();
}

TEST(LockRankDeathTest, AWrongOrderStopsWithBothNames) {
    EXPECT_DEATH(
        {
            std::lock_guard c(hardware);
            std::lock_guard a(guest_threads);
        },
        "lock order: taking g_mx \\(rank 10\\) while holding g_hw \\(rank 30\\)");
    EXPECT_DEATH(
        {
            std::lock_guard b(clock_lock);
            std::lock_guard b2(clock_lock);
        },
        "taking g_clock_mx .* while holding g_clock_mx");
}

TEST(LockRankDeathTest, AMissingLockStops) {
    EXPECT_DEATH(hardware.assert_held("dsp_read"), "lock order: dsp_read needs g_hw held");
}

}  // namespace

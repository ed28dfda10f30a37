// The time base and the decrementer against the host clock. Waits are on the
// time base itself, never on sleeps.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>

#include "runtime/console.h"
#include "runtime/ppc_interface.h"
#include "runtime/time_base.h"

namespace {

class TimeBase : public testing::Test {
protected:
    void SetUp() override {
        g_bus_mhz = 162;
        time_base_start();
        pending().store(0);
    }
    static std::atomic_ref<uint32_t> pending() { return std::atomic_ref<uint32_t>(g_ppc_pending); }
    static void wait_past(uint64_t tb) {
        while (os_tb_now() <= tb) {
        }
    }
};

// The rate is compared with the host clock over 100 ms; a try that the
// system preempted between two reads is tried again.
TEST_F(TimeBase, CountsAtAQuarterOfTheBusClock) {
    double rate = 0;
    for (int attempt = 0; attempt < 5 && std::abs(rate - 40.5e6) > 40.5e6 * 0.01; ++attempt) {
        const uint64_t t0 = os_tb_now();
        const auto h0 = std::chrono::steady_clock::now();
        wait_past(t0 + 4'050'000);  // 100 ms at 40.5 MHz
        const uint64_t t1 = ppc_timebase();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - h0).count();
        rate = (t1 - t0) / seconds;
    }
    EXPECT_NEAR(rate, 40.5e6, 40.5e6 * 0.01);
}

TEST_F(TimeBase, DecrementerCountsDownAndKeepsGoingPastZero) {
    ppc_mtdec(4'050'000);  // 100 ms
    const uint32_t first = ppc_mfdec();
    EXPECT_LE(first, 4'050'000u);
    EXPECT_GT(first, 4'050'000u - 405'000u);
    EXPECT_EQ(pending().load(), 0u);

    ppc_mtdec(0);  // due on the next tick
    const uint64_t due = os_tb_now();
    wait_past(due + 10);
    const uint32_t past = ppc_mfdec();
    EXPECT_GE(past, 0x80000000u) << "reads below zero after firing";
    wait_past(os_tb_now() + 10);
    EXPECT_LT(ppc_mfdec(), past) << "and keeps decreasing";
}

TEST_F(TimeBase, NegativeWriteFiresAtOnceOnlyWhileACountRuns) {
    ppc_mtdec(4'050'000);
    ppc_mtdec(0x80000000u);
    EXPECT_EQ(pending().load(), 1u) << "the running count fires at once";
    {
        std::lock_guard lock(g_clock_mx);
        EXPECT_TRUE(g_dec_armed);
    }

    pending().store(0);
    ppc_mtdec(10);
    wait_past(os_tb_now() + 20);  // the count has expired
    ppc_mtdec(0x80000000u);
    std::lock_guard lock(g_clock_mx);
    EXPECT_FALSE(g_dec_armed) << "an expired count is not fired again";
}

TEST_F(TimeBase, WritingEitherHalfKeepsTheDecrementersRemainingTime) {
    ppc_mtdec(405'000'000);  // 10 s
    const uint32_t before = ppc_mfdec();
    ppc_mttb(1, 0x1234);
    EXPECT_EQ(os_tb_now() >> 32, 0x1234u);
    ppc_mttb(0, 0x10);
    EXPECT_LT(os_tb_now() & 0xFFFFFFFFu, 0x10u + 4'050'000u);
    const uint32_t after = ppc_mfdec();
    EXPECT_LE(after, before);
    EXPECT_GT(after, before - 202'500'000u) << "the count kept its time, give or take a preemption";
}

TEST_F(TimeBase, PollWithInterruptsOffLeavesTheRequestPending) {
    PPCContext ctx{};
    pending().store(1);
    ppc_poll(ctx);
    EXPECT_EQ(pending().load(), 1u);
}

}  // namespace

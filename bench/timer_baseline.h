// The host's own timer precision, as a baseline for the guest's timing
// figures: how late a 1 ms absolute sleep wakes, with the thread's timer slack
// at its smallest, like the clock thread's.
#pragma once

#include <time.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include "platform/precise_wait.h"
#include "platform/steady_clock.h"

namespace bench {

inline void BM_TimerOvershoot_Baseline(benchmark::State& state) {
    precise_wait_prepare_thread();
    std::vector<int64_t> late;
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i) {
            const int64_t wake = steady_ns() + 1'000'000;
            const timespec ts{wake / 1'000'000'000, wake % 1'000'000'000};
            clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr);
            late.push_back(steady_ns() - wake);
        }
    }
    std::sort(late.begin(), late.end());
    state.counters["median_us"] = late[late.size() / 2] / 1000.0;
    state.counters["p99_us"] = late[late.size() * 99 / 100] / 1000.0;
    state.counters["max_us"] = late.back() / 1000.0;
}

}  // namespace bench

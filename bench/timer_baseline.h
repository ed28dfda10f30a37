// The host's own timer precision, as a baseline for the guest's timing
// figures: how late a 1 ms absolute sleep wakes, with the thread's timer slack
// at its smallest, like the clock thread's.
#pragma once

#include <sys/prctl.h>
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

namespace bench {

inline void BM_TimerOvershoot_Baseline(benchmark::State& state) {
    prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);
    auto now = [] {
        timespec ts;
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return int64_t{ts.tv_sec} * 1'000'000'000 + ts.tv_nsec;
    };
    std::vector<int64_t> late;
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i) {
            const int64_t wake = now() + 1'000'000;
            const timespec ts{wake / 1'000'000'000, wake % 1'000'000'000};
            clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr);
            late.push_back(now() - wake);
        }
    }
    std::sort(late.begin(), late.end());
    state.counters["median_us"] = late[late.size() / 2] / 1000.0;
    state.counters["p99_us"] = late[late.size() * 99 / 100] / 1000.0;
    state.counters["max_us"] = late.back() / 1000.0;
}

}  // namespace bench

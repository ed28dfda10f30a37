// The profiler's cost to the thread it samples: one sample's round trip
// (signal, register read, 64 KiB stack copy, resume) against a bare 64 KiB
// copy, and a busy thread's work rate while sampled 1000 times a second
// against the same thread left alone.
#include <benchmark/benchmark.h>
#include <time.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/thread_sampler.h"

namespace {

constexpr size_t kCopyBytes = 64 * 1024;

// A thread that counts as fast as it can until told to stop.
struct BusyThread {
    std::atomic<bool> stop{false};
    std::atomic<pid_t> tid{0};
    std::atomic<uint64_t> turns{0};
    std::thread thread{[this] {
        tid = this_thread_id();
        uint64_t n = 0;
        while (!stop.load(std::memory_order_relaxed)) turns.store(++n, std::memory_order_relaxed);
    }};
    BusyThread() {
        while (!tid) std::this_thread::yield();
    }
    ~BusyThread() {
        stop = true;
        thread.join();
    }
};

void BM_CopyBaseline(benchmark::State& state) {
    std::vector<uint8_t> from(kCopyBytes, 1), to(kCopyBytes);
    for (auto _ : state) {
        memcpy(to.data(), from.data(), kCopyBytes);
        benchmark::DoNotOptimize(to.data());
    }
}
BENCHMARK(BM_CopyBaseline);

void BM_SampleRoundTrip(benchmark::State& state) {
    sampler_install();
    BusyThread busy;
    std::vector<uint8_t> buffer(kCopyBytes);
    ThreadSample sample;
    for (auto _ : state)
        if (!sample_thread(busy.tid, buffer.data(), buffer.size(), sample)) state.SkipWithError("no sample");
}
BENCHMARK(BM_SampleRoundTrip)->UseRealTime();

// Work done by a busy thread in 200 ms, sampled every 1 ms (Arg 1) or not (Arg 0).
void BM_BusyThreadWork(benchmark::State& state) {
    sampler_install();
    const bool sampled = state.range(0) != 0;
    std::vector<uint8_t> buffer(kCopyBytes);
    double turns_per_s = 0;
    for (auto _ : state) {
        BusyThread busy;
        const uint64_t first = busy.turns;
        const auto start = std::chrono::steady_clock::now();
        ThreadSample sample;
        while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(200)) {
            const timespec pause{0, 1'000'000};
            clock_nanosleep(CLOCK_MONOTONIC, 0, &pause, nullptr);
            if (sampled) sample_thread(busy.tid, buffer.data(), buffer.size(), sample);
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        turns_per_s = static_cast<double>(busy.turns - first) / seconds;
    }
    state.counters["turns_per_s"] = turns_per_s;
}
BENCHMARK(BM_BusyThreadWork)->Arg(0)->Arg(1)->Iterations(5)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

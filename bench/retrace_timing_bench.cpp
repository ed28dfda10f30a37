// How evenly the clock thread produces vertical retraces with the guest idle:
// NTSC timing and an enabled display interrupt in the video registers, the
// real clock thread, and the benchmark thread parked as an idle guest thread,
// timestamping each retrace when the display interrupt wakes it. (Polling the
// retrace count instead measures the poller: on a loaded machine a yielding
// thread can miss its turn for milliseconds.)
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <utility>
#include <vector>

#include "bench/run_and_exit.h"
#include "bench/timer_baseline.h"
#include "hw/hw_clock.h"
#include "hw/hw_lock.h"
#include "hw/video_interface.h"
#include "platform/steady_clock.h"
#include "runtime/console.h"
#include "runtime/time_base.h"
#include "video/video_handover.h"

namespace {

constexpr int kFields = 300;
constexpr double kNominalNs = 16'683'333;

void program_ntsc_timing() {
    // 525 half-lines of 429 ticks at 13.5 MHz; the interrupt wakes the idle thread.
    const std::pair<uint32_t, uint16_t> ntsc[] = {{0x00, 0x0F06}, {0x02, 0x0001}, {0x06, 429}, {0x0C, 24},
                                                  {0x0E, 3},      {0x10, 25},     {0x12, 2},
                                                  {0x30, 0x1001}};  // display interrupt 0 on
    std::lock_guard lock(g_hw);
    for (const auto& [offset, value] : ntsc) vi_write(offset, value);
}

void start_clock_once() {
    static std::once_flag once;
    std::call_once(once, [] {
        g_bus_mhz = 162;
        time_base_start();
        program_ntsc_timing();
        clock_start();
    });
}

double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    const size_t index = std::min(values.size() - 1, static_cast<size_t>(std::ceil(p * values.size())) - 1);
    return values[index];
}

// Parks like an idle guest thread until a retrace wakes it; returns the
// steady-clock time of the wake-up. The display interrupt is raised before
// the retrace is counted, both under the hardware lock: taking the lock after
// waking waits for the count.
int64_t wait_for_retrace(int& seen, benchmark::State& state) {
    for (;;) {
        g_idle_event.wait_for_ns(100'000'000);
        const int64_t now = steady_ns();
        int count;
        {
            std::lock_guard lock(g_hw);
            count = video_retraces();
        }
        if (count == seen) continue;
        if (count != seen + 1) state.SkipWithError("a retrace went by unseen");
        seen = count;
        return now;
    }
}

void BM_RetraceTiming_GuestIdle(benchmark::State& state) {
    start_clock_once();
    std::atomic_ref<uint8_t>(g_idle_waiting).store(1);
    for (auto _ : state) {
        std::vector<int64_t> stamps;
        int seen = video_retraces();
        wait_for_retrace(seen, state);  // start on a fresh wake-up, not a stale signal
        while (stamps.size() <= kFields) stamps.push_back(wait_for_retrace(seen, state));
        std::vector<double> jitter_ms;
        for (size_t i = 1; i < stamps.size(); ++i)
            jitter_ms.push_back(std::abs(double(stamps[i] - stamps[i - 1]) - kNominalNs) / 1e6);
        const double mean_period = double(stamps.back() - stamps.front()) / kFields;
        state.counters["mean_period_ms"] = mean_period / 1e6;
        state.counters["mean_period_error_pct"] = std::abs(mean_period - kNominalNs) / kNominalNs * 100;
        state.counters["p99_jitter_ms"] = percentile(jitter_ms, 0.99);
        state.counters["max_jitter_ms"] = percentile(jitter_ms, 1.0);
        state.SetIterationTime(double(stamps.back() - stamps.front()) * 1e-9);
    }
}
BENCHMARK(BM_RetraceTiming_GuestIdle)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
// The same machine's bare timer, measured in the same run.
BENCHMARK(bench::BM_TimerOvershoot_Baseline)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return bench::run_benchmarks(argc, argv); }

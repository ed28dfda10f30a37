// How evenly the clock thread produces vertical retraces with the guest idle:
// NTSC timing and an enabled display interrupt in the video registers, the
// real clock thread, and the benchmark thread parked as an idle guest thread,
// timestamping each retrace when the display interrupt wakes it. (Polling the
// retrace count instead measures the poller: on a loaded machine a yielding
// thread can miss its turn for milliseconds.)
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <vector>

#include "bench/retrace_clock.h"
#include "bench/run_and_exit.h"
#include "bench/timer_baseline.h"

namespace {

constexpr int kFields = 300;
void BM_RetraceTiming_GuestIdle(benchmark::State& state) {
    bench::start_clock_once();
    std::atomic_ref<uint8_t>(g_idle_waiting).store(1);
    for (auto _ : state) {
        std::vector<int64_t> stamps;
        int seen = video_retraces();
        bench::wait_for_retrace(seen, state);  // start on a fresh wake-up, not a stale signal
        while (stamps.size() <= kFields) stamps.push_back(bench::wait_for_retrace(seen, state));
        std::vector<double> jitter_ms;
        for (size_t i = 1; i < stamps.size(); ++i)
            jitter_ms.push_back(std::abs(double(stamps[i] - stamps[i - 1]) - bench::kNominalNs) / 1e6);
        const double mean_period = double(stamps.back() - stamps.front()) / kFields;
        state.counters["mean_period_ms"] = mean_period / 1e6;
        state.counters["mean_period_error_pct"] = std::abs(mean_period - bench::kNominalNs) / bench::kNominalNs * 100;
        state.counters["p99_jitter_ms"] = bench::percentile(jitter_ms, 0.99);
        state.counters["max_jitter_ms"] = bench::percentile(jitter_ms, 1.0);
        state.SetIterationTime(double(stamps.back() - stamps.front()) * 1e-9);
    }
}
BENCHMARK(BM_RetraceTiming_GuestIdle)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
// The same machine's bare timer, measured in the same run.
BENCHMARK(bench::BM_TimerOvershoot_Baseline)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return bench::run_benchmarks(argc, argv); }

// Decrementer latency: from the moment the decrementer passes zero to the
// entry of the guest's decrementer handler, while the guest idles in ppc_idle.
#include <algorithm>
#include <vector>

#include "bench/timer_baseline.h"
#include "bench/run_and_exit.h"
#include "tests/support/guest_harness.h"

namespace {

using namespace guest;

constexpr uint32_t kDecrementerHandler = inprocess::kJobText;
constexpr uint32_t kHandled = inprocess::kJobData;  // guest word: the handler has run
constexpr uint32_t kCount = 40'500 - 1;           // 1 ms at 40.5 MHz, the exception on the tick after 0
constexpr int64_t kBusMhz = 162;
constexpr uint64_t kSamples = 2000;

int64_t g_handler_entry_ns;
std::vector<int64_t> g_latencies_ns;

void on_decrementer(PPCContext& ctx) {
    g_handler_entry_ns = steady_ns();
    w32(kHandled, 1);
}

void install_handler(PPCContext& ctx, uint64_t) { os::OSSetInterruptHandler(ctx, 8, kDecrementerHandler); }

// On the guest main thread: arm, idle until the handler ran, note the delay.
void measure(PPCContext& ctx, uint64_t samples) {
    Frame frame(ctx, 0x20);
    for (uint64_t i = 0; i < samples; ++i) {
        w32(kHandled, 0);
        const int64_t armed_at = steady_ns();
        ppc_mtdec(kCount);
        // The time base counts bus/4 ticks per second; the exception comes
        // when the count passes from 0 to -1.
        const int64_t deadline = armed_at + (int64_t{kCount} + 1) * 4000 / kBusMhz;
        while (r32(kHandled) == 0) ppc_idle(ctx);
        g_latencies_ns.push_back(g_handler_entry_ns - deadline);
    }
}

void BM_DecrementerLatency_Idle(benchmark::State& state) {
    inprocess::GuestHarness& harness =
        inprocess::GuestHarness::start({{kDecrementerHandler, on_decrementer, "bench_decrementer"}});
    harness.run(install_handler, 0);
    g_latencies_ns.clear();
    g_latencies_ns.reserve(kSamples * state.max_iterations);
    for (auto _ : state) state.SetIterationTime(harness.run(measure, kSamples) * 1e-9);

    std::vector<int64_t> sorted = g_latencies_ns;
    std::sort(sorted.begin(), sorted.end());
    const auto at = [&](double fraction) {
        return sorted[std::min(sorted.size() - 1, size_t(fraction * double(sorted.size())))] * 1e-3;
    };
    state.counters["median_us"] = at(0.5);
    state.counters["p99_us"] = at(0.99);
    state.counters["max_us"] = sorted.back() * 1e-3;
    state.counters["min_us"] = sorted.front() * 1e-3;
    state.counters["samples"] = double(sorted.size());
}
BENCHMARK(BM_DecrementerLatency_Idle)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
// The same machine's bare timer, measured in the same run.
BENCHMARK(bench::BM_TimerOvershoot_Baseline)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return bench::run_benchmarks(argc, argv); }

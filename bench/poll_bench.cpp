// The cost of an interrupt poll that finds nothing to deliver, called by
// guest code on the guest main thread with external interrupts off and on.
#include "bench/run_and_exit.h"
#include "tests/support/guest_harness.h"

namespace {

// One benchmark iteration is a batch of a million polls, run as a job through the guest harness,
// which returns the batch's nanoseconds. The two jobs differ only in the interrupt state they set
// before polling, and each puts back the saved msr so that the next batch starts from the same
// state.
constexpr uint64_t kPollsPerBatch = 1'000'000;

void polls_ee_off(PPCContext& ctx, uint64_t count) {
    const uint32_t msr = ctx.msr;
    guest::os::disable_interrupts(ctx);
    for (uint64_t i = 0; i < count; ++i) ppc_poll(ctx);
    ctx.msr = msr;
}

void polls_ee_on(PPCContext& ctx, uint64_t count) {
    const uint32_t msr = ctx.msr;
    guest::os::enable_interrupts(ctx);
    for (uint64_t i = 0; i < count; ++i) ppc_poll(ctx);
    ctx.msr = msr;
}

void run_polls(benchmark::State& state, inprocess::GuestJob job) {
    inprocess::GuestHarness& harness = inprocess::GuestHarness::start({});
    int64_t total_ns = 0;
    for (auto _ : state) {
        const int64_t ns = harness.run(job, kPollsPerBatch);
        // Manual time is given in seconds. At a million polls a batch, the milliseconds reported
        // equal nanoseconds per poll: 3 ms means 3 ns.
        state.SetIterationTime(ns * 1e-9);
        total_ns += ns;
    }
    state.counters["ns_per_poll"] = double(total_ns) / double(state.iterations() * kPollsPerBatch);
}

void BM_PollNothingPending_EEOff(benchmark::State& state) { run_polls(state, polls_ee_off); }
BENCHMARK(BM_PollNothingPending_EEOff)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_PollNothingPending_EEOn(benchmark::State& state) { run_polls(state, polls_ee_on); }
BENCHMARK(BM_PollNothingPending_EEOn)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return bench::run_benchmarks(argc, argv); }

// CPU time of the clock thread, as a share of one core, while the only guest
// thread idles in ppc_idle; the idle guest thread's share and the whole
// process's share (an upper bound for both) are reported beside it.
#include <cstdio>
#include <ctime>
#include <string>

#include "bench/run_and_exit.h"
#include "tests/support/guest_harness.h"

namespace {

constexpr int64_t kIdleNs = 10'000'000'000;

void idle(PPCContext& ctx, uint64_t ns) {
    const int64_t until = steady_ns() + static_cast<int64_t>(ns);
    while (steady_ns() < until) ppc_idle(ctx);
}

// Nanoseconds a thread of this process has spent on a CPU.
int64_t task_cpu_ns(int tid) {
    const std::string path = "/proc/self/task/" + std::to_string(tid) + "/schedstat";
    FILE* f = fopen(path.c_str(), "r");
    long long ns = -1;
    if (f) {
        if (fscanf(f, "%lld", &ns) != 1) ns = -1;
        fclose(f);
    }
    return ns;
}

int64_t process_cpu_ns() {
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return int64_t{ts.tv_sec} * 1'000'000'000 + ts.tv_nsec;
}

void BM_ClockThreadCpu_GuestIdle(benchmark::State& state) {
    inprocess::GuestHarness& harness = inprocess::GuestHarness::start({});
    const int clock_tid = harness.clock_thread_id();
    const int main_tid = harness.main_thread_id();
    for (auto _ : state) {
        const int64_t clock0 = task_cpu_ns(clock_tid);
        const int64_t main0 = task_cpu_ns(main_tid);
        const int64_t process0 = process_cpu_ns();
        const int64_t wall = harness.run(idle, kIdleNs);
        const double per_wall = 100.0 / double(wall);
        state.counters["clock_thread_pct"] = double(task_cpu_ns(clock_tid) - clock0) * per_wall;
        state.counters["guest_idle_thread_pct"] = double(task_cpu_ns(main_tid) - main0) * per_wall;
        state.counters["process_pct"] = double(process_cpu_ns() - process0) * per_wall;
        state.SetIterationTime(wall * 1e-9);
    }
}
BENCHMARK(BM_ClockThreadCpu_GuestIdle)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return bench::run_benchmarks(argc, argv); }

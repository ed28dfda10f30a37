// Guest context switches: two guest threads passing the CPU back and forth
// with OSYieldThread, against the same ping-pong between two bare host threads
// through condition variables and through a futex, measured in the same run.
#include <linux/futex.h>
#include <sys/syscall.h>

#include <atomic>
#include <thread>

#include "bench/guest_harness.h"

namespace {

using namespace guest;

constexpr uint32_t kWorker = bench::kBenchText;
constexpr uint32_t kWorkerThread = bench::kBenchData;  // the worker's OS thread record
constexpr uint64_t kRoundsPerBatch = 20000;            // two switches each
constexpr uint64_t kWarmUpRounds = 1000;

// Switch rates of this run, for the ratios the guest benchmark reports.
double g_condvar_rate;
double g_futex_rate;

// Adds up the batches of one benchmark and reports the switch rate.
class SwitchTally {
public:
    void batch(benchmark::State& state, int64_t ns) {
        state.SetIterationTime(ns * 1e-9);
        ns_ += ns;
        switches_ += 2 * kRoundsPerBatch;
    }
    double report(benchmark::State& state) const {
        const double rate = ns_ ? switches_ / (ns_ * 1e-9) : 0;
        state.counters["switches_per_s"] = rate;
        state.counters["ns_per_switch"] = rate ? 1e9 / rate : 0;
        return rate;
    }

private:
    int64_t ns_ = 0;
    uint64_t switches_ = 0;
};

template <typename PingPong>
double run_host_ping_pong(benchmark::State& state) {
    PingPong pair;
    for (uint64_t i = 0; i < kWarmUpRounds; ++i) pair.round();
    SwitchTally tally;
    for (auto _ : state) {
        const int64_t t0 = steady_ns();
        for (uint64_t i = 0; i < kRoundsPerBatch; ++i) pair.round();
        tally.batch(state, steady_ns() - t0);
    }
    return tally.report(state);
}

// Two host threads, one mutex, one condition variable each; the turn is
// handed over and the other thread woken outside the lock.
class CondvarPingPong {
public:
    CondvarPingPong() : pong_([this] { serve(); }) {}
    ~CondvarPingPong() {
        {
            std::lock_guard<std::mutex> lock(mx_);
            stop_ = true;
        }
        cv_[1].notify_one();
        pong_.join();
    }

    void round() {
        std::unique_lock<std::mutex> lock(mx_);
        turn_ = 1;
        lock.unlock();
        cv_[1].notify_one();
        lock.lock();
        cv_[0].wait(lock, [&] { return turn_ == 0; });
    }

private:
    void serve() {
        std::unique_lock<std::mutex> lock(mx_);
        for (;;) {
            cv_[1].wait(lock, [&] { return turn_ == 1 || stop_; });
            if (stop_) return;
            turn_ = 0;
            lock.unlock();
            cv_[0].notify_one();
            lock.lock();
        }
    }

    std::mutex mx_;
    std::condition_variable cv_[2];
    int turn_ = 0;
    bool stop_ = false;
    std::thread pong_;
};

// Two host threads handing a turn word over with futex wait and wake.
class FutexPingPong {
public:
    FutexPingPong() : pong_([this] { serve(); }) {}
    ~FutexPingPong() {
        stop_.store(true);
        pass(1);
        pong_.join();
    }

    void round() {
        pass(1);
        wait_for(0);
    }

private:
    void pass(uint32_t to) {
        turn_.store(to);
        syscall(SYS_futex, &turn_, FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
    }
    void wait_for(uint32_t self) {
        for (uint32_t seen; (seen = turn_.load()) != self;)
            syscall(SYS_futex, &turn_, FUTEX_WAIT_PRIVATE, seen, nullptr, nullptr, 0);
    }
    void serve() {
        for (;;) {
            wait_for(1);
            if (stop_.load()) return;
            pass(0);
        }
    }

    std::atomic<uint32_t> turn_{0};
    std::atomic<bool> stop_{false};
    std::thread pong_;
};

// The second guest thread: yields back to the first for ever.
void worker(PPCContext& ctx) {
    Frame frame(ctx, 0x20);
    for (;;) {
        os::OSYieldThread(ctx);
        poll(ctx);
    }
}

// On the guest main thread: each round is one switch to the worker and one back.
void ping_pong(PPCContext& ctx, uint64_t rounds) {
    Frame frame(ctx, 0x20);
    for (uint64_t i = 0; i < rounds; ++i) {
        os::OSYieldThread(ctx);
        poll(ctx);
    }
}

void start_worker(PPCContext& ctx, uint64_t) {
    os::OSCreateThread(ctx, kWorkerThread, kWorker, 0, bench::kSecondStackTop, 16);
    os::OSResumeThread(ctx, kWorkerThread);
}

bench::GuestHarness& guest_pair() {
    static bench::GuestHarness& harness = []() -> bench::GuestHarness& {
        auto& h = bench::GuestHarness::start({{kWorker, worker, "bench_worker"}});
        h.run(start_worker, 0);
        h.run(ping_pong, kWarmUpRounds);  // the worker's host thread starts here
        return h;
    }();
    return harness;
}

void BM_CondvarPingPong_Baseline(benchmark::State& state) {
    g_condvar_rate = run_host_ping_pong<CondvarPingPong>(state);
}
BENCHMARK(BM_CondvarPingPong_Baseline)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_FutexPingPong_Reference(benchmark::State& state) {
    g_futex_rate = run_host_ping_pong<FutexPingPong>(state);
    if (g_condvar_rate) state.counters["x_condvar"] = g_futex_rate / g_condvar_rate;
}
BENCHMARK(BM_FutexPingPong_Reference)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_GuestContextSwitch(benchmark::State& state) {
    bench::GuestHarness& harness = guest_pair();
    SwitchTally tally;
    for (auto _ : state) tally.batch(state, harness.run(ping_pong, kRoundsPerBatch));
    const double rate = tally.report(state);
    if (g_condvar_rate) state.counters["x_condvar"] = rate / g_condvar_rate;
    if (g_futex_rate) state.counters["x_futex"] = rate / g_futex_rate;
}
BENCHMARK(BM_GuestContextSwitch)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return bench::run_benchmarks(argc, argv); }

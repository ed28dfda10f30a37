// Guest context switches: two guest threads passing the CPU back and forth
// with OSYieldThread, against the same ping-pong between two bare host threads
// through condition variables (the baseline) and through a futex.
#include <linux/futex.h>
#include <sys/syscall.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "bench/run_and_exit.h"
#include "tests/support/guest_harness.h"

namespace {

using namespace guest;

constexpr uint32_t kWorker = inprocess::kJobText;
constexpr uint32_t kWorkerThread = inprocess::kJobData;  // the worker's OS thread record
constexpr uint64_t kRoundsPerBatch = 10000;  // two switches each
constexpr uint64_t kWarmUpRounds = 1000;

template <typename PingPong>
int64_t time_batch(PingPong& pair) {
    const int64_t t0 = steady_ns();
    for (uint64_t i = 0; i < kRoundsPerBatch; ++i) pair.round();
    return steady_ns() - t0;
}

void report_rate(benchmark::State& state, int64_t total_ns) {
    const double switches = 2.0 * kRoundsPerBatch * double(state.iterations());
    state.counters["switches_per_s"] = switches / (double(total_ns) * 1e-9);
    state.counters["ns_per_switch"] = double(total_ns) / switches;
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

// Times batches of `batch` (nanoseconds per kRoundsPerBatch rounds), each
// followed by a batch of the condition-variable baseline, and reports the
// median of the paired speed ratios: the machine's load changes between
// benchmarks, but rarely between two neighbouring batches.
template <typename Batch>
void run_against_condvar(benchmark::State& state, Batch batch) {
    CondvarPingPong baseline;
    time_batch(baseline);
    std::vector<double> ratios;
    int64_t total_ns = 0;
    for (auto _ : state) {
        const int64_t ns = batch();
        state.SetIterationTime(double(ns) * 1e-9);
        total_ns += ns;
        ratios.push_back(double(time_batch(baseline)) / double(ns));
    }
    report_rate(state, total_ns);
    std::sort(ratios.begin(), ratios.end());
    state.counters["x_condvar"] = ratios[ratios.size() / 2];
}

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
    os::OSCreateThread(ctx, kWorkerThread, kWorker, 0, inprocess::kSecondStackTop, 16);
    os::OSResumeThread(ctx, kWorkerThread);
}

inprocess::GuestHarness& guest_pair() {
    static inprocess::GuestHarness& harness = []() -> inprocess::GuestHarness& {
        auto& h = inprocess::GuestHarness::start({{kWorker, worker, "bench_worker"}});
        h.run(start_worker, 0);
        h.run(ping_pong, kWarmUpRounds);  // the worker's host thread starts here
        return h;
    }();
    return harness;
}

void BM_CondvarPingPong_Baseline(benchmark::State& state) {
    CondvarPingPong pair;
    time_batch(pair);
    int64_t total_ns = 0;
    for (auto _ : state) {
        const int64_t ns = time_batch(pair);
        state.SetIterationTime(double(ns) * 1e-9);
        total_ns += ns;
    }
    report_rate(state, total_ns);
}
BENCHMARK(BM_CondvarPingPong_Baseline)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_FutexPingPong_Reference(benchmark::State& state) {
    FutexPingPong pair;
    time_batch(pair);
    run_against_condvar(state, [&] { return time_batch(pair); });
}
BENCHMARK(BM_FutexPingPong_Reference)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_GuestContextSwitch(benchmark::State& state) {
    inprocess::GuestHarness& harness = guest_pair();
    run_against_condvar(state, [&] { return harness.run(ping_pong, kRoundsPerBatch); });
}
BENCHMARK(BM_GuestContextSwitch)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return bench::run_benchmarks(argc, argv); }

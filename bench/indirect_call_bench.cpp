// Guest indirect calls into a large game module whose calls go to a hot set
// of targets, against a plain call through a host function pointer.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <random>
#include <vector>

#include "runtime/module.h"

namespace {

constexpr uint32_t kFunctions = 50'000;
constexpr uint32_t kHotTargets = 1'000;
constexpr size_t kCalls = 1 << 16;  // one benchmark iteration

// Translated functions with a trivial body; several distinct ones, so the
// final call is a genuinely indirect branch in both benchmarks.
template <uint32_t N>
__attribute__((noinline)) void guest_function(PPCContext& ctx) {
    ctx.r[3] += N;
}
constexpr PPCFunc kBodies[] = {guest_function<1>,  guest_function<2>,  guest_function<3>,  guest_function<4>,
                               guest_function<5>,  guest_function<6>,  guest_function<7>,  guest_function<8>,
                               guest_function<9>,  guest_function<10>, guest_function<11>, guest_function<12>,
                               guest_function<13>, guest_function<14>, guest_function<15>, guest_function<16>};

struct Workload {
    std::vector<PPCFunction> functions;
    PPCModule tables{};
    std::vector<uint32_t> addresses;  // the call sequence as guest addresses
    std::vector<PPCFunc> entries;     // the same sequence as host entries

    Workload() {
        for (uint32_t i = 0; i < kFunctions; ++i)
            functions.push_back({0x80004000 + i * 0x40, 0, kBodies[i % std::size(kBodies)]});
        tables.functions = functions.data();
        tables.function_count = functions.size();
        g_ppc_module = &tables;

        // The hot set: distinct functions spread over the whole table.
        std::mt19937 random(20240611);
        std::vector<uint32_t> hot(kFunctions);
        std::iota(hot.begin(), hot.end(), 0);
        std::shuffle(hot.begin(), hot.end(), random);
        hot.resize(kHotTargets);
        std::uniform_int_distribution<uint32_t> any_hot(0, kHotTargets - 1);
        for (size_t i = 0; i < kCalls; ++i) {
            const PPCFunction& f = functions[hot[any_hot(random)]];
            addresses.push_back(f.address);
            entries.push_back(f.fn);
        }
    }
};

Workload& workload() {
    static Workload w;
    return w;
}

void BM_IndirectCall_50kTable_1kHot(benchmark::State& state) {
    Workload& w = workload();
    PPCContext ctx{};
    for (auto _ : state) {
        for (uint32_t address : w.addresses) ppc_call_indirect(ctx, address);
        benchmark::DoNotOptimize(ctx.r[3]);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kCalls));
}
BENCHMARK(BM_IndirectCall_50kTable_1kHot);

void BM_DirectCall_Baseline(benchmark::State& state) {
    Workload& w = workload();
    PPCContext ctx{};
    for (auto _ : state) {
        for (PPCFunc fn : w.entries) fn(ctx);
        benchmark::DoNotOptimize(ctx.r[3]);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kCalls));
}
BENCHMARK(BM_DirectCall_Baseline);

}  // namespace

BENCHMARK_MAIN();

// The content hash over 1 MiB against a bare loop of the same arithmetic
// compiled here. Each iteration times one hash and then one bare loop; the
// counter x_bare_loop is the median of the paired speed ratios (hash speed
// over bare-loop speed).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "gx/content_hash.h"

namespace {

constexpr size_t kBytes = 1 << 20;

// The word chain alone: 1 MiB has no tail bytes.
__attribute__((noinline)) uint64_t bare_hash(const uint8_t* bytes, size_t length) {
    uint64_t h = length ^ 0x9e3779b97f4a7c15ull;
    for (size_t i = 0; i + 8 <= length; i += 8) {
        uint64_t word;
        std::memcpy(&word, bytes + i, 8);
        h ^= word;
        h *= 0xff51afd7ed558ccdull;
        h ^= h >> 29;
    }
    return h;
}

std::vector<uint8_t> random_bytes() {
    std::mt19937 rng(5);
    std::vector<uint8_t> bytes(kBytes);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(rng());
    return bytes;
}

template <typename Work>
double seconds(Work work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_ContentHash_1MiB(benchmark::State& state) {
    const std::vector<uint8_t> bytes = random_bytes();
    std::vector<double> ratios;
    for (auto _ : state) {
        const double hash = seconds([&] { benchmark::DoNotOptimize(gx_content_hash(bytes.data(), kBytes)); });
        state.SetIterationTime(hash);
        const double bare = seconds([&] { benchmark::DoNotOptimize(bare_hash(bytes.data(), kBytes)); });
        ratios.push_back(bare / hash);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
    std::sort(ratios.begin(), ratios.end());
    state.counters["x_bare_loop"] = ratios[ratios.size() / 2];
}
BENCHMARK(BM_ContentHash_1MiB)->UseManualTime();

void BM_BareLoop_1MiB_Baseline(benchmark::State& state) {
    const std::vector<uint8_t> bytes = random_bytes();
    for (auto _ : state) benchmark::DoNotOptimize(bare_hash(bytes.data(), kBytes));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
}
BENCHMARK(BM_BareLoop_1MiB_Baseline);

}  // namespace

BENCHMARK_MAIN();

// Decoding a 512 x 512 texture of random bytes to RGBA8, per format (the
// palette formats with a full random RGB5A3 palette), against a plain scalar
// copy that byte-swaps 32-bit words into an output of the same 1 MiB.
// Each iteration times one decode and then one baseline copy; the counter
// x_bswap_copy is the median of the paired speed ratios (decode speed over
// copy speed), since the machine's load changes between benchmarks but
// rarely between two neighbouring measurements.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <random>
#include <vector>

#include "gx/texture_formats.h"

namespace {

constexpr int kSide = 512;
constexpr size_t kOutputBytes = size_t{kSide} * kSide * 4;
constexpr unsigned kPaletteFormat = 2;  // RGB5A3, the costliest expansion

std::vector<uint8_t> random_bytes(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> bytes(n);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(rng());
    return bytes;
}

__attribute__((noinline)) void byteswap_copy(const uint32_t* in, uint32_t* out, size_t words) {
    for (size_t i = 0; i < words; ++i) out[i] = __builtin_bswap32(in[i]);
}

template <typename Work>
double seconds(Work work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_TextureDecode(benchmark::State& state, unsigned format) {
    const std::vector<uint8_t> source = random_bytes(gxtex_size(format, kSide, kSide), format);
    const std::vector<uint8_t> palette = random_bytes(2 * gxtex_ci_entries(format), 100 + format);
    std::vector<uint8_t> rgba(kOutputBytes);
    const std::vector<uint32_t> words(kOutputBytes / 4, 0x12345678u);
    std::vector<uint32_t> copy(kOutputBytes / 4);

    std::vector<double> ratios;
    for (auto _ : state) {
        const double decode = seconds([&] {
            gxtex_decode(format, kSide, kSide, source.data(), rgba.data(), palette.data(), kPaletteFormat);
            benchmark::DoNotOptimize(rgba.data());
            benchmark::ClobberMemory();
        });
        state.SetIterationTime(decode);
        const double baseline = seconds([&] {
            byteswap_copy(words.data(), copy.data(), copy.size());
            benchmark::DoNotOptimize(copy.data());
            benchmark::ClobberMemory();
        });
        ratios.push_back(baseline / decode);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kOutputBytes));
    std::sort(ratios.begin(), ratios.end());
    state.counters["x_bswap_copy"] = ratios[ratios.size() / 2];
}
BENCHMARK_CAPTURE(BM_TextureDecode, I4, 0u)->UseManualTime();
BENCHMARK_CAPTURE(BM_TextureDecode, I8, 1u)->UseManualTime();
BENCHMARK_CAPTURE(BM_TextureDecode, IA4, 2u)->UseManualTime();
BENCHMARK_CAPTURE(BM_TextureDecode, IA8, 3u)->UseManualTime();
BENCHMARK_CAPTURE(BM_TextureDecode, RGB565, 4u)->UseManualTime();
BENCHMARK_CAPTURE(BM_TextureDecode, RGB5A3, 5u)->UseManualTime();
BENCHMARK_CAPTURE(BM_TextureDecode, RGBA8, 6u)->UseManualTime();
BENCHMARK_CAPTURE(BM_TextureDecode, C4, 8u)->UseManualTime();
BENCHMARK_CAPTURE(BM_TextureDecode, C8, 9u)->UseManualTime();
BENCHMARK_CAPTURE(BM_TextureDecode, C14X2, 10u)->UseManualTime();
BENCHMARK_CAPTURE(BM_TextureDecode, CMPR, 14u)->UseManualTime();

void BM_ByteswapCopy_Baseline(benchmark::State& state) {
    const std::vector<uint32_t> words(kOutputBytes / 4, 0x12345678u);
    std::vector<uint32_t> copy(kOutputBytes / 4);
    for (auto _ : state) {
        byteswap_copy(words.data(), copy.data(), copy.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kOutputBytes));
}
BENCHMARK(BM_ByteswapCopy_Baseline);

}  // namespace

BENCHMARK_MAIN();

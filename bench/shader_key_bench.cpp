// Per-draw cost of finding the program: the key of a 4-stage, 2-texture
// configuration and its lookup among 500 programs, next to the key alone.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <unordered_map>

#include "video/gx_fields.h"
#include "video/shader_gen.h"

namespace {

struct Registers {
    uint32_t bp[256] = {};
    uint32_t xf[kXfFileWords] = {};
};

Registers four_stage_state(std::mt19937& rng) {
    Registers r;
    for (uint32_t& v : r.bp) v = rng() & 0xFFFFFF;
    for (unsigned a = 0x1000; a < kXfFileWords; a++) r.xf[a] = rng();
    r.bp[kBpGenMode] = 2 | 3u << 10;  // two coordinates, four stages
    r.xf[kXfNumColors] = 1;
    r.xf[kXfNumTexGens] = 2;
    return r;
}

void BM_ShaderKey(benchmark::State& state) {
    std::mt19937 rng(1);
    Registers r = four_stage_state(rng);
    for (auto _ : state) benchmark::DoNotOptimize(gx_shader_key(r.bp, r.xf, 3));
}
BENCHMARK(BM_ShaderKey);

void BM_ShaderKeyAndLookup(benchmark::State& state) {
    std::mt19937 rng(2);
    std::unordered_map<std::string, unsigned> programs;
    for (unsigned i = 0; i < 500; i++) {
        Registers other = four_stage_state(rng);
        programs.emplace(gx_shader_key(other.bp, other.xf, 3), i + 1);
    }
    Registers r = four_stage_state(rng);
    programs.emplace(gx_shader_key(r.bp, r.xf, 3), 999);
    for (auto _ : state) {
        auto it = programs.find(gx_shader_key(r.bp, r.xf, 3));
        benchmark::DoNotOptimize(it->second);
    }
}
BENCHMARK(BM_ShaderKeyAndLookup);

}  // namespace

BENCHMARK_MAIN();

// Vertex decoding throughput for three common layouts, against the floor of
// any decoder: a plain scalar byte-swapping copy of 32-bit words, as many
// bytes as the decoded records take, into the same destination.
#include <benchmark/benchmark.h>

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "gx/vertex_format.h"
#include "runtime/guest_memory.h"

namespace {

constexpr unsigned kVertices = 4096;

// Attribute arrays in guest RAM (physical).
constexpr uint32_t kPositions = 0x01300000;  // 4096 x 3 floats
constexpr uint32_t kSmallArrays = 0x01340000;  // 256-entry arrays, 0x1000 apart

std::vector<GVtx>& destination() {
    static std::vector<GVtx> records(kVertices);
    return records;
}

struct Stream {
    std::vector<uint8_t> bytes;
    void u8(unsigned v) { bytes.push_back(static_cast<uint8_t>(v)); }
    void u16(unsigned v) { u8(v >> 8), u8(v); }
    void f32(float v) {
        const uint32_t w = std::bit_cast<uint32_t>(v);
        u16(w >> 16), u16(w & 0xFFFF);
    }
};

void guest_f32(uint32_t physical, float v) { guest_w32(0x80000000u | physical, std::bit_cast<uint32_t>(v)); }

struct Layout {
    uint32_t cp[256] = {};
    Stream stream;
};

// (1) Float position, float normal, two float texture coordinates, all direct.
Layout direct_floats() {
    Layout l;
    l.cp[0x50] = 1 << 9 | 1 << 11;
    l.cp[0x60] = 1 | 1 << 2;
    l.cp[0x70] = 1 | 4 << 1 | 4 << 10 | 1 << 21 | 4 << 22;
    l.cp[0x80] = 1 | 4 << 1;
    for (unsigned i = 0; i < kVertices; ++i)
        for (unsigned k = 0; k < 10; ++k) l.stream.f32(static_cast<float>(i) + 0.1f * static_cast<float>(k));
    return l;
}

// (2) Position by 16-bit index into a float array, direct RGBA8 colour,
// direct signed 16-bit texture coordinates scaled by 1/256.
Layout indexed_position() {
    Layout l;
    l.cp[0x50] = 3 << 9 | 1 << 13;
    l.cp[0x60] = 1;
    l.cp[0x70] = 1 | 4 << 1 | 5 << 14 | 1 << 21 | 3 << 22 | 8 << 25;
    l.cp[0xA0] = kPositions;
    l.cp[0xB0] = 12;
    for (unsigned i = 0; i < kVertices * 3; ++i) guest_f32(kPositions + 4 * i, static_cast<float>(i));
    for (unsigned i = 0; i < kVertices; ++i) {
        l.stream.u16(i * 7 % kVertices);  // neighbouring vertices share nearby entries, as in a mesh
        l.stream.u8(i), l.stream.u8(i >> 8), l.stream.u8(0x80), l.stream.u8(0xFF);
        l.stream.u16(i * 3), l.stream.u16(0x10000 - i);
    }
    return l;
}

// (3) Position (s16, 3 x 1/64), normal (s8), colour 0 (RGBA8) and texture
// coordinate 0 (s16, 2 x 1/1024), each by an 8-bit index.
Layout indexed_everything() {
    Layout l;
    l.cp[0x50] = 2 << 9 | 2 << 11 | 2 << 13;
    l.cp[0x60] = 2;
    l.cp[0x70] = 1 | 3 << 1 | 6 << 4 | 1 << 10 | 5 << 14 | 1 << 21 | 3 << 22 | 10 << 25;
    const uint32_t stride[4] = {6, 3, 4, 4};
    const unsigned array[4] = {0, 1, 2, 4};
    for (unsigned a = 0; a < 4; ++a) {
        l.cp[0xA0 + array[a]] = kSmallArrays + 0x1000 * a;
        l.cp[0xB0 + array[a]] = stride[a];
        for (uint32_t b = 0; b < 256 * stride[a]; ++b)
            guest_w8(0x80000000u | (kSmallArrays + 0x1000 * a + b), static_cast<uint8_t>(b * 13));
    }
    for (unsigned i = 0; i < kVertices; ++i)
        for (unsigned a = 0; a < 4; ++a) l.stream.u8((i * 5 + a * 17) & 0xFF);
    return l;
}

void decode(benchmark::State& state, const Layout& layout) {
    const VtxFmt fmt = vtx_fmt_build(layout.cp, 0);
    if (vtx_size(fmt) * kVertices != layout.stream.bytes.size()) std::abort();
    GVtx* out = destination().data();
    for (auto _ : state) {
        benchmark::DoNotOptimize(decode_vertices(fmt, layout.stream.bytes.data(), kVertices, out));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kVertices);
}

void BM_Decode_DirectFloats(benchmark::State& state) {
    mem_init();
    decode(state, direct_floats());
}
BENCHMARK(BM_Decode_DirectFloats);

void BM_Decode_IndexedPosition(benchmark::State& state) {
    mem_init();
    decode(state, indexed_position());
}
BENCHMARK(BM_Decode_IndexedPosition);

void BM_Decode_IndexedEverything(benchmark::State& state) {
    mem_init();
    decode(state, indexed_everything());
}
BENCHMARK(BM_Decode_IndexedEverything);

// Kept out of line and scalar so it stays the plain copy it stands for.
__attribute__((noinline, optimize("no-tree-vectorize"))) void swap_copy(const uint32_t* src, uint32_t* dst,
                                                                         size_t words) {
    for (size_t i = 0; i < words; ++i) dst[i] = __builtin_bswap32(src[i]);
}

void BM_SwapCopy_Baseline(benchmark::State& state) {
    constexpr size_t kWords = kVertices * sizeof(GVtx) / 4;
    std::vector<uint32_t> source(kWords);
    for (size_t i = 0; i < kWords; ++i) source[i] = static_cast<uint32_t>(i * 2654435761u);
    auto* out = reinterpret_cast<uint32_t*>(destination().data());
    for (auto _ : state) {
        swap_copy(source.data(), out, kWords);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kVertices);
}
BENCHMARK(BM_SwapCopy_Baseline);

}  // namespace

BENCHMARK_MAIN();

// The EFB copy check on an effect-heavy frame: four texture copies of the
// EFB (two full-size RGB565, two half-size RGBA8: what bloom, shadow and
// reflection passes make), then 64 draws, each binding one of them again as
// a game does when it sets the texture per object. Measured: the front end's
// work for the frame. Baseline in the same run: the same frame where the CPU
// stores into each copy's destination before every draw (the same bytes, so
// the copy stays the source), which makes every check hash the whole
// destination as every check did before the write watch.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "gx/gx.h"
#include "gx/gx_state.h"
#include "gx/render_queue.h"
#include "runtime/guest_memory.h"

namespace {

struct Copy {
    uint32_t address;  // physical
    unsigned width, height;
    bool half;
    unsigned field;  // copy format field: 4 RGB565, 6 RGBA8
    unsigned texture_format;
};
const Copy kCopies[] = {
    {0x00800000, 640, 528, false, 4, 4},
    {0x00A00000, 640, 528, false, 4, 4},
    {0x00C00000, 640, 528, true, 6, 6},
    {0x00D00000, 640, 528, true, 6, 6},
};
constexpr int kDraws = 64;

struct Bytes {
    std::vector<uint8_t> b;
    Bytes& u8(uint32_t v) { b.push_back(uint8_t(v)); return *this; }
    Bytes& u16(uint32_t v) { return u8(v >> 8).u8(v); }
    Bytes& u24(uint32_t v) { return u8(v >> 16).u16(v); }
    Bytes& u32(uint32_t v) { return u16(v >> 16).u16(v); }
    Bytes& cp(uint8_t reg, uint32_t value) { return u8(0x08).u8(reg).u32(value); }
    Bytes& bp(uint8_t reg, uint32_t value) { return u8(0x61).u8(reg).u24(value); }
};

unsigned copied_width(const Copy& c) { return c.half ? c.width / 2 : c.width; }
unsigned copied_height(const Copy& c) { return c.half ? c.height / 2 : c.height; }

Bytes copy_commands(const Copy& c) {
    Bytes s;
    const uint32_t execute = (c.field & 8) | (c.field & 7) << 4 | (c.half ? 1u << 9 : 0);
    return s.bp(0x49, 0).bp(0x4A, (c.width - 1) | (c.height - 1) << 10).bp(0x4B, c.address >> 5).bp(0x52, execute);
}

// Texture map 0 reads copy c; then one triangle.
Bytes draw_commands(const Copy& c) {
    Bytes s;
    s.bp(0x88, (copied_width(c) - 1) | (copied_height(c) - 1) << 10 | c.texture_format << 20);
    s.bp(0x94, c.address >> 5);
    s.u8(0x90).u16(3);
    for (int i = 0; i < 9; ++i) s.u32(0);
    return s;
}

struct Frame {
    std::vector<std::vector<uint8_t>> copies, draws;

    Frame() {
        if (!mem_init()) std::exit(1);
        render_queue_open(2);
        gx_start(true);
        Bytes setup;
        setup.cp(0x50, 1u << 9).cp(0x60, 0).cp(0x70, 1u | 4u << 1);  // float xyz positions
        setup.bp(0x28, 0x40);                                        // stage 0 reads map 0
        run(setup.b);
        for (const Copy& c : kCopies) copies.push_back(copy_commands(c).b);
        for (int d = 0; d < kDraws; ++d) draws.push_back(draw_commands(kCopies[d % 4]).b);
    }

    static void run(const std::vector<uint8_t>& bytes) {
        for (size_t at = 0; at < bytes.size();) {
            const size_t used = parse(bytes.data() + at, bytes.size() - at, false);
            if (used == 0) std::abort();
            at += used;
        }
    }

    // One frame; with `store`, the CPU writes a byte of each copy's
    // destination back before every draw.
    void render(bool store) {
        for (const auto& c : copies) run(c);
        for (int d = 0; d < kDraws; ++d) {
            if (store) {
                uint8_t* first = g_mem + (0x80000000u | kCopies[d % 4].address);
                *static_cast<volatile uint8_t*>(first) = *first;
            }
            run(draws[d]);
        }
        g_graphics_handover_due = true;
        gx_submit_pending();
        RenderChunk chunk;
        while (render_queue_take(chunk, 0))
            if (!chunk.request) render_queue_done(chunk);
    }
};

Frame& frame() {
    static Frame f;
    return f;
}

void BM_EffectFrame(benchmark::State& state) {
    Frame& f = frame();
    uint64_t binds = 0;
    for (auto _ : state) {
        f.render(false);
        binds += kDraws;
    }
    state.counters["binds"] = benchmark::Counter(double(binds), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EffectFrame)->Unit(benchmark::kMicrosecond);

void BM_EffectFrameStoringIntoTheCopies(benchmark::State& state) {
    Frame& f = frame();
    for (auto _ : state) f.render(true);
}
BENCHMARK(BM_EffectFrameStoringIntoTheCopies)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

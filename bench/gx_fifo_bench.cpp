// Graphics FIFO throughput: a draw-heavy frame (state changes, a matrix per
// object, triangle strips of float position + colour + texture coordinate
// vertices) through the front end in 32-byte bursts, with a thread draining
// the render queue as the video thread would. Baseline: the memory work the
// front end cannot avoid, storing the same bursts into the FIFO's ring and
// writing the frame's decoded vertices (a byte-swapping copy of as many bytes).
#include <benchmark/benchmark.h>

#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "bench/run_and_exit.h"
#include "gx/gx.h"
#include "gx/gx_bus.h"
#include "gx/render_queue.h"
#include "gx/vertex_format.h"
#include "hw/hw_lock.h"
#include "runtime/guest_memory.h"
#include "sample/toolkit/guest_gx.h"

namespace {

using namespace guest;

constexpr uint32_t kFifo = 0x80900000;
constexpr uint32_t kFifoSize = 0x40000;
constexpr uint32_t kEncoded = 0x80A00000;  // the frame written as a display list, to replay as bursts
constexpr uint32_t kEncodedRoom = 0x100000;
constexpr uint32_t kXfb = 0x80C00000;
constexpr uint32_t kObjects = 64;
constexpr uint32_t kStripVertices = 16;
constexpr uint64_t kFrameVertices = uint64_t{kObjects} * kStripVertices;

// What a game sends for one frame: set-up, then per object its matrix, a
// state change and one strip; the copy to the external frame buffer ends it.
void write_frame() {
    gx::set_vtx_desc(gx::desc_position(gx::kDirect) | gx::desc_color(0, gx::kDirect), gx::desc_texcoord(0, gx::kDirect));
    gx::set_vtx_attr_fmt(0, gx::vat_position(true, gx::kF32, 0) | gx::vat_color(0, gx::kRgba8) |
                                gx::vat_texcoord0(true, gx::kF32, 0), 0, 0);
    gx::set_gen_mode(0, 1, 1);
    gx::bp_load(0x40, 0x000017);  // depth test and update
    for (uint32_t object = 0; object < kObjects; ++object) {
        const float x = static_cast<float>(object);
        const uint32_t matrix[12] = {gx::bits(1), 0, 0, gx::bits(x), 0, gx::bits(1), 0, 0, 0, 0, gx::bits(1), gx::bits(-5)};
        gx::xf_load(0x0000, matrix, 12);
        gx::bp_load(0x41, 0x0004A0 | (object & 1));  // blend mode
        gx::begin(gx::kTriangleStrip, 0, kStripVertices);
        for (uint32_t v = 0; v < kStripVertices; ++v) {
            const float s = static_cast<float>(v >> 1), t = static_cast<float>(v & 1);
            gx::put_f32(x + s);
            gx::put_f32(t);
            gx::put_f32(-1);
            gx::put32(0x808080FF ^ (v << 8));
            gx::put_f32(s / kStripVertices);
            gx::put_f32(t);
        }
    }
    gx::copy_to_xfb(kXfb, 640, 480, true);
}

// The front end recording for a renderer, the FIFO linked, and a thread that
// takes every chunk as the video thread would.
struct Setup {
    std::vector<uint8_t> frame;  // whole bursts

    Setup() {
        if (!mem_init()) std::exit(1);
        render_queue_open(2);
        gx_start(true);
        gx::init(kFifo, kFifoSize);
        gx::begin_display_list(kEncoded, kEncodedRoom);
        write_frame();
        frame.resize(gx::end_display_list());
        if (frame.empty()) std::exit(1);
        mem_read(kEncoded, frame.data(), frame.size());
        std::thread([] {
            for (;;) {
                RenderChunk chunk;
                if (render_queue_take(chunk, 100) && !chunk.request) render_queue_done(chunk);
            }
        }).detach();
    }
};

Setup& setup() {
    static Setup s;
    return s;
}

void count(benchmark::State& state, uint64_t bursts_per_frame) {
    const double frames = static_cast<double>(state.iterations());
    state.counters["vertices/s"] = benchmark::Counter(frames * kFrameVertices, benchmark::Counter::kIsRate);
    state.counters["bursts/s"] = benchmark::Counter(frames * static_cast<double>(bursts_per_frame), benchmark::Counter::kIsRate);
}

// Bursts straight into the front end, as the bus hands them over.
void BM_Fifo_FrontEnd(benchmark::State& state) {
    const std::vector<uint8_t>& frame = setup().frame;
    for (auto _ : state) {
        for (size_t at = 0; at < frame.size(); at += 32) {
            {
                std::lock_guard lock(g_hw);
                gx_pipe_burst(frame.data() + at, 32);
            }
            gx_submit_pending();
        }
    }
    count(state, frame.size() / 32);
}
BENCHMARK(BM_Fifo_FrontEnd)->Unit(benchmark::kMicrosecond);

// The whole path from guest stores: the toolkit's writer through the
// write-gather pipe.
void BM_Fifo_GuestWriter(benchmark::State& state) {
    const size_t bursts = setup().frame.size() / 32;
    for (auto _ : state) {
        write_frame();
        gx::flush();
    }
    count(state, bursts);
}
BENCHMARK(BM_Fifo_GuestWriter)->Unit(benchmark::kMicrosecond);

__attribute__((noinline)) void swap_copy(const uint32_t* from, uint32_t* to, size_t words) {
    for (size_t i = 0; i < words; ++i) to[i] = __builtin_bswap32(from[i]);
}

// Baseline: the bursts stored into the ring, and the vertices' record bytes
// written by a plain byte-swapping copy; nothing parsed.
void BM_Fifo_MemoryBaseline(benchmark::State& state) {
    const std::vector<uint8_t>& frame = setup().frame;
    uint8_t* const ring = g_mem + kFifo;
    const size_t words = kFrameVertices * sizeof(GVtx) / 4;
    std::vector<uint32_t> from(words, 0x3F800000), to(words);
    uint32_t write = 0;
    for (auto _ : state) {
        for (size_t at = 0; at < frame.size(); at += 32) {
            memcpy(ring + write, frame.data() + at, 32);
            write = (write + 32) % kFifoSize;
        }
        swap_copy(from.data(), to.data(), words);
        benchmark::ClobberMemory();
    }
    count(state, frame.size() / 32);
}
BENCHMARK(BM_Fifo_MemoryBaseline)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return bench::run_benchmarks(argc, argv); }

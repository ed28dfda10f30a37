// The CPU cost of one `draw` for a stream of draws that change nothing but
// their vertices (the reference scene's state: four TEV stages, a texture),
// next to a bare glDrawArrays of the same vertices copied into a mapped
// buffer with the same program and state bound. Each iteration issues 1,000
// one-pixel triangles and then waits for the GPU, so the rasteriser's threads
// stay idle and the figure is the calling thread's CPU time per draw.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/render_scene.h"

using namespace gl;

namespace {

constexpr int kDrawsPerIteration = 1000;

std::vector<GVtx> tiny_triangle() {
    std::vector<GVtx> v = bench::grid_quad(0, 0);
    v.resize(3);
    const float corners[3][2] = {{0, 0}, {0.002f, 0}, {0, 0.002f}};
    for (int i = 0; i < 3; i++) v[size_t(i)].pos[0] = corners[i][0], v[size_t(i)].pos[1] = corners[i][1];
    return v;
}

void per_draw(benchmark::State& state) {
    state.counters["cpu_ns_per_draw"] = benchmark::Counter(
        double(kDrawsPerIteration) * double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void prime() {
    bench::start_renderer();
    bench::ChunkWriter c;
    bench::scene_state(c);
    c.texture(0, bench::kSceneTextureId, bench::kSceneTextureSize, bench::kSceneTextureSize, bench::scene_texels());
    c.draw(0x90, kVtxColor0, tiny_triangle());  // binds the program and state
    c.replay();
    bench::wait_for_gpu();
}

void BM_Draw(benchmark::State& state) {
    prime();
    std::vector<GVtx> triangle = tiny_triangle();
    std::vector<uint8_t> batch(4 + triangle.size() * sizeof(GVtx));
    const uint32_t count = uint32_t(triangle.size());
    memcpy(batch.data(), &count, 4);
    memcpy(batch.data() + 4, triangle.data(), triangle.size() * sizeof(GVtx));
    for (auto _ : state) {
        for (int i = 0; i < kDrawsPerIteration; i++) draw(0x90, kVtxColor0, batch.data(), 1);
        bench::wait_for_gpu();
    }
    per_draw(state);
}

void BM_BareDrawArrays(benchmark::State& state) {
    prime();  // leaves the same program, uniforms, texture and EFB bound
    std::vector<GVtx> triangle = tiny_triangle();
    const size_t bytes = triangle.size() * sizeof(GVtx);
    for (auto _ : state) {
        size_t offset = 0;  // the iteration before has finished: the ring's start is free
        for (int i = 0; i < kDrawsPerIteration; i++) {
            memcpy(g_video.vbo_ptr + offset, triangle.data(), bytes);
            glDrawArrays(GL_TRIANGLES, GLint(offset / sizeof(GVtx)), 3);
            offset += bytes;
        }
        bench::wait_for_gpu();
    }
    draw_state_lost();
    per_draw(state);
}

BENCHMARK(BM_Draw)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareDrawArrays)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

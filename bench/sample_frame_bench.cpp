// The sample game's frame time on the real renderer (offscreen driver):
// Kip walking a circle through the garden, each frame the game's own code
// writing its commands (mirrored pass, EFB copy, scene, pool, orbs, score)
// through the write-gather pipe, the front end recording them, the renderer
// replaying and presenting them, and a wait until the GPU has finished.
// 600 frames at internal resolution 1 and 2; p50 and p99 next to the
// 16.7 ms of a 60 Hz retrace, and next to the same run's frames that only
// clear and present.
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <iterator>
#include <vector>

#include "bench/run_and_exit.h"
#include "gx/gx.h"
#include "gx/render_queue.h"
#include "runtime/guest_memory.h"
#include "sample/game/garden_scene.h"
#include "sample/game/graphics_layout.h"
#include "sample/game/sample_layout.h"
#include "sample/game/text_draw.h"
#include "sample/game/title_screen.h"
#include "sample/toolkit/guest_gx.h"
#include "sample/toolkit/guest_gx_pixel.h"
#include "sample/toolkit/guest_memory.h"
#include "tests/support/gl_test_context.h"
#include "video/renderer/draw.h"
#include "video/renderer/present.h"
#include "video/renderer/renderer.h"
#include "video/renderer/renderer_objects.h"
#include "video/renderer/replay.h"
#include "video/video_handover.h"

using namespace gl;

namespace {

constexpr int kFrames = 600;
constexpr double kRetraceMs = 1000.0 / 60;

SDL_Window* window = nullptr;
sample::Garden garden;

// The renderer at internal resolution `scale`, the front end, and the
// garden's textures, display lists and font in guest memory.
void start(int scale) {
    static int started_scale = 0;
    if (started_scale == scale) return;
    if (started_scale == 0) {
        window = gl_test_context(640, 480);
        mem_init();
        render_queue_open(2);
        gx_start(true);
        guest::gx::init(sample::kGxFifo, sample::kGxFifoSize);
        guest::gx::set_render_defaults(640, 480);
        sample::garden_init();
        std::ifstream font(SAMPLE_FONT_FILE, std::ios::binary);
        const std::vector<char> bytes((std::istreambuf_iterator<char>(font)), std::istreambuf_iterator<char>());
        for (size_t i = 0; i < bytes.size() && i < sample::kFontFileMax; ++i)
            guest::w8(sample::kFontFile + uint32_t(i), uint8_t(bytes[i]));
        sample::use_font_file();
        sample::OrbLayout orbs;  // a ring of six around the lawn's middle
        orbs.count = 6;
        orbs.tint = 0x6FE0FFFF;
        for (uint32_t i = 0; i < orbs.count; ++i)
            orbs.at[i] = {5 * std::cos(1.05f * float(i)), 1.1f, 5 * std::sin(1.05f * float(i))};
        sample::garden_start(garden, orbs);
        draw_init();
    }
    g_video.opt.scale = scale;
    g_video.S = scale;
    renderer_objects_create();
    draw_state_lost();
    started_scale = scale;
}

void wait_for_gpu() {
    GLsync fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    glClientWaitSync(fence, GL_SYNC_FLUSH_COMMANDS_BIT, 1000000000);
    glDeleteSync(fence);
}

// One frame of play (or, for the baseline, only the clear that ends every
// frame): the game's step and picture, then the renderer's.
void frame(uint32_t n, bool scene) {
    if (scene) {
        sample::PadInput pad;
        const float a = 0.02f * static_cast<float>(n);
        pad.x = std::cos(a);
        pad.y = std::sin(a);
        sample::garden_update(garden, pad);
        sample::garden_draw(garden, {garden.eye, garden.target});
        sample::score_draw(garden.score, garden.left, 0);
    }
    guest::gx::set_z_mode(true, guest::gx::kLEqual, true);
    guest::gx::copy_to_xfb(sample::kXfb, 640, 480, true);
    guest::gx::flush();
    gx_submit_pending();
    RenderChunk chunk;
    while (render_queue_take(chunk, 0)) {
        if (!chunk.request) replay_chunk(chunk.bytes.data(), chunk.bytes.size());
        render_queue_done(chunk);
    }
    video_set_xfb(sample::kXfb & 0x1FFFFFFF);
    present(window);
    wait_for_gpu();
}

void measure(benchmark::State& state, bool scene) {
    start(int(state.range(0)));
    for (uint32_t n = 0; n < 30; ++n) frame(n, scene);  // programs compiled, textures made
    std::vector<double> ms;
    for (auto _ : state) {
        ms.clear();
        for (uint32_t n = 0; n < kFrames; ++n) {
            const auto t0 = std::chrono::steady_clock::now();
            frame(n, scene);
            ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        }
    }
    std::sort(ms.begin(), ms.end());
    const double p50 = ms[ms.size() / 2], p99 = ms[ms.size() * 99 / 100];
    state.counters["p50_ms"] = p50;
    state.counters["p99_ms"] = p99;
    state.counters["p99_of_retrace"] = p99 / kRetraceMs;
}

void BM_SampleFrame(benchmark::State& state) { measure(state, true); }
BENCHMARK(BM_SampleFrame)->Arg(1)->Arg(2)->Iterations(1)->Unit(benchmark::kMillisecond);

// Baseline: a frame that is only the clear and the copy to the external
// frame buffer, presented.
void BM_ClearFrame(benchmark::State& state) { measure(state, false); }
BENCHMARK(BM_ClearFrame)->Arg(1)->Arg(2)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return bench::run_benchmarks(argc, argv); }

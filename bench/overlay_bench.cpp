// The overlay's own cost per presented frame in a 1920 x 1080 window (Mesa's
// llvmpipe through SDL's offscreen driver): the menu open and unchanged (its
// cached panel drawn as one blended quad), the info line, and everything
// closed, each measured as the GPU time of just that work (a timer query
// around it), as the CPU time of the call, and as the CPU time the whole
// process (the software rasteriser's threads included) spends on it. The
// baseline of the same run is the game's picture drawn into the whole
// window, as every frame does.
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <time.h>
#include <unistd.h>

#include "runtime/guest_memory.h"
#include "tests/support/gl_test_context.h"
#include "video/frontend/overlay_menu.h"
#include "video/renderer/front_end_steps.h"
#include "video/renderer/renderer.h"
#include "video/renderer/renderer_objects.h"

using namespace gl;

namespace {

constexpr int kW = 1920, kH = 1080;

// Timer queries are not among the renderer's entry points.
PFNGLGENQUERIESPROC gen_queries;
PFNGLBEGINQUERYPROC begin_query;
PFNGLENDQUERYPROC end_query;
PFNGLGETQUERYOBJECTUI64VPROC query_result;
GLuint query = 0;

bool start() {
    static const bool started = [] {
        SDL_Window* window = gl_test_context(kW, kH);
        mem_init();
        std::string dir = (std::filesystem::temp_directory_path() / "overlay_bench_XXXXXX").string();
        if (!mkdtemp(dir.data())) return false;
        g_video.opt.keys_path = dir + "/keys.txt";
        g_video.opt.ini_path = dir + "/tandemry.ini";
        front_end_start(window, g_video.opt);
        renderer_objects_create();
        gen_queries = reinterpret_cast<PFNGLGENQUERIESPROC>(SDL_GL_GetProcAddress("glGenQueries"));
        begin_query = reinterpret_cast<PFNGLBEGINQUERYPROC>(SDL_GL_GetProcAddress("glBeginQuery"));
        end_query = reinterpret_cast<PFNGLENDQUERYPROC>(SDL_GL_GetProcAddress("glEndQuery"));
        query_result = reinterpret_cast<PFNGLGETQUERYOBJECTUI64VPROC>(SDL_GL_GetProcAddress("glGetQueryObjectui64v"));
        if (!gen_queries || !begin_query || !end_query || !query_result) return false;
        gen_queries(1, &query);
        return true;
    }();
    return started;
}

void key(SDL_Scancode sc) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.scancode = sc;
    front_end_event(e);
}

// CPU time of every thread of the process: with llvmpipe the GPU's work is
// done by the driver's rasteriser threads, and their CPU time does not grow
// when other programs share the cores, as wall time does.
double process_cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Times `work` per iteration on the GPU (manual time), and as counters the
// CPU time of the call alone and of the whole process until the GPU is done.
template <typename Work>
void timed(benchmark::State& state, Work work) {
    if (!start()) {
        state.SkipWithError("no OpenGL context or no timer queries");
        return;
    }
    work();  // builds what is built once (the panel, its texture)
    double call_seconds = 0, process_seconds = 0;
    for (auto _ : state) {
        const double p0 = process_cpu_seconds();
        begin_query(GL_TIME_ELAPSED, query);
        const auto t0 = std::chrono::steady_clock::now();
        work();
        call_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        end_query(GL_TIME_ELAPSED);
        GLuint64 ns = 0;
        query_result(query, GL_QUERY_RESULT, &ns);  // waits for the GPU
        process_seconds += process_cpu_seconds() - p0;
        state.SetIterationTime(double(ns) * 1e-9);
    }
    const double n = double(state.iterations());
    state.counters["call_us"] = benchmark::Counter(call_seconds * 1e6 / n);
    state.counters["process_cpu_us"] = benchmark::Counter(process_seconds * 1e6 / n);
}

// The game's picture drawn into the whole window: a 1280 x 960 texture (an
// XFB copy at scale 2) stretched over 1920 x 1080, filtered, as presentation
// does.
void BM_PictureBlit(benchmark::State& state) {
    static GLuint texture = 0;
    if (start() && !texture) {
        glCreateTextures(GL_TEXTURE_2D, 1, &texture);
        glTextureStorage2D(texture, 1, GL_RGBA8, 1280, 960);
        std::vector<uint8_t> grey(size_t(1280) * 960 * 4, 0x60);
        glTextureSubImage2D(texture, 0, 0, 0, 1280, 960, GL_RGBA, GL_UNSIGNED_BYTE, grey.data());
        glNamedFramebufferTexture(g_video.copy_fbo, GL_COLOR_ATTACHMENT0, texture, 0);
    }
    timed(state, [] {
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        glBlitNamedFramebuffer(g_video.copy_fbo, 0, 0, 0, 1280, 960, 0, kH, kW, 0, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    });
}

void BM_OverlayMenuOpen(benchmark::State& state) {
    key(SDL_SCANCODE_F1);
    if (!ov_is_open()) state.SkipWithError("the menu did not open");
    timed(state, [] { front_end_overlay(kW, kH); });
    key(SDL_SCANCODE_F1);
}

void BM_OverlayInfoLine(benchmark::State& state) {
    key(SDL_SCANCODE_F2);
    timed(state, [] { front_end_overlay(kW, kH); });
    key(SDL_SCANCODE_F2);
}

// The measurement's own cost: a timer query around nothing.
void BM_NothingTimed(benchmark::State& state) {
    timed(state, [] {});
}

void BM_OverlayClosed(benchmark::State& state) {
    if (ov_is_open() || ov_info_shown()) state.SkipWithError("the overlay is showing");
    timed(state, [] { front_end_overlay(kW, kH); });
}

// Fixed iteration counts: with manual time a minimum time would never be
// reached by the closed overlay, whose GPU time is nothing.
BENCHMARK(BM_PictureBlit)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(200);
BENCHMARK(BM_OverlayMenuOpen)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(200);
BENCHMARK(BM_OverlayInfoLine)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(2000);
BENCHMARK(BM_OverlayClosed)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(2000);
BENCHMARK(BM_NothingTimed)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(2000);

}  // namespace

BENCHMARK_MAIN();

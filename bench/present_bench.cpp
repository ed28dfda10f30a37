// Presentation at 1280 x 720 and 1920 x 1080 windows (offscreen driver,
// vsync off): one present of an XFB copy at scale 2 with the overlay menu
// closed and open, next to a bare blit of the same texture into the window
// and a swap. All wait for the GPU with a fence, so the software rasteriser's
// work is counted.
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <filesystem>
#include <vector>

#include <unistd.h>

#include "gx/render_records.h"
#include "runtime/guest_memory.h"
#include "tests/support/gl_test_context.h"
#include "video/frontend/overlay_menu.h"
#include "video/renderer/front_end_steps.h"
#include "video/renderer/present.h"
#include "video/renderer/renderer.h"
#include "video/renderer/renderer_objects.h"
#include "video/renderer/replay.h"
#include "video/video_handover.h"

using namespace gl;

namespace {

constexpr uint32_t kXfb = 0x00500000;

void bp(std::vector<uint8_t>& chunk, uint8_t reg, uint32_t value) {
    BpRecord r;
    r.word = uint32_t(reg) << 24 | value;
    const auto* p = reinterpret_cast<const uint8_t*>(&r);
    chunk.insert(chunk.end(), p, p + sizeof r);
}

SDL_Window* start(int w, int h) {
    SDL_Window* window = gl_test_context(w, h);
    static const bool started = [window] {
        mem_init();  // the external frame buffer's memory stays zero: the GPU copy is shown
        g_video.opt.scale = 2;
        g_video.S = 2;
        // The front end with its files in a directory of its own.
        std::string dir = (std::filesystem::temp_directory_path() / "present_bench_XXXXXX").string();
        if (!mkdtemp(dir.data())) return false;
        g_video.opt.keys_path = dir + "/keys.txt";
        g_video.opt.ini_path = dir + "/tandemry.ini";
        front_end_start(window, g_video.opt);
        renderer_objects_create();
        // A clear to a colour copied to the external frame buffer.
        std::vector<uint8_t> chunk;
        for (auto [reg, value] : {std::pair{0x41, 0x18u}, {0x4F, 0xFF20u}, {0x50, 0x3040u}, {0x49, 0u},
                                  {0x4A, (479u << 10) | 639u}, {0x4B, kXfb >> 5}, {0x52, 0x4800u}})
            bp(chunk, uint8_t(reg), value);
        replay_chunk(chunk.data(), chunk.size());
        video_set_xfb(kXfb);
        return true;
    }();
    (void)started;
    return window;
}

void wait_for_gpu() {
    GLsync fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    glClientWaitSync(fence, GL_SYNC_FLUSH_COMMANDS_BIT, 1000000000);
    glDeleteSync(fence);
}

void BM_Present(benchmark::State& state) {
    SDL_Window* window = start(int(state.range(0)), int(state.range(1)));
    for (auto _ : state) {
        present(window);
        wait_for_gpu();
    }
}

void toggle_menu() {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.scancode = SDL_SCANCODE_F1;
    front_end_event(e);
}

// The first present after opening builds the panel; the timed ones draw the
// cached texture, as every frame while the menu stays unchanged.
void BM_PresentMenuOpen(benchmark::State& state) {
    SDL_Window* window = start(int(state.range(0)), int(state.range(1)));
    toggle_menu();
    if (!ov_is_open()) state.SkipWithError("the menu did not open");
    present(window);
    for (auto _ : state) {
        present(window);
        wait_for_gpu();
    }
    toggle_menu();
}

void BM_BareBlitAndSwap(benchmark::State& state) {
    const int w = int(state.range(0)), h = int(state.range(1));
    SDL_Window* window = start(w, h);
    const Tex& t = g_video.xfbs[kXfb];
    glNamedFramebufferTexture(g_video.copy_fbo, GL_COLOR_ATTACHMENT0, t.name, 0);
    for (auto _ : state) {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glBlitNamedFramebuffer(g_video.copy_fbo, 0, 0, 0, t.width, t.height, 0, h, w, 0, GL_COLOR_BUFFER_BIT, GL_LINEAR);
        SDL_GL_SwapWindow(window);
        wait_for_gpu();
    }
}

BENCHMARK(BM_Present)->Args({1280, 720})->Args({1920, 1080})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PresentMenuOpen)->Args({1280, 720})->Args({1920, 1080})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareBlitAndSwap)->Args({1280, 720})->Args({1920, 1080})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

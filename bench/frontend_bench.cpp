// The front end's costs a player can feel:
// - the overlay menu's panel rebuilt on the CPU at 1920x1080 (what opening the
//   menu or changing an item costs once), against copying the same image;
// - the info line rebuilt (once a second while shown);
// - a key press reaching the guest's pad state: a pushed key event taken by
//   the event step and published by the same pass, against the bare push
//   and poll of the event.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "video/frontend/host_input.h"
#include "video/frontend/overlay_menu.h"
#include "video/frontend/overlay_text.h"
#include "video/pad_state.h"
#include "video/settings_file.h"

namespace {

const std::vector<OvLine> kSettingsPage = {
    {"SETTINGS", kOvTitle},
    {"Resume", kOvSelected},
    {"Fullscreen\tOff", kOvItem},
    {"VSync\tOff", kOvItem},
    {"Frame limit\tOff", kOvItem},
    {"Anisotropic filtering\tOff", kOvItem},
    {"Resolution (next start)\tAuto", kOvItem},
    {"Button prompts\tAuto (last used)", kOvItem},
    {"Face buttons\tBy label (Cross = jump)", kOvItem},
    {"Vibration\tOn", kOvItem},
    {"Gamepad buttons...", kOvItem},
    {"Keyboard keys...", kOvItem},
    {"Quit game", kOvItem},
    {"Up/Down choose    Left/Right/Enter change    Esc back", kOvHint},
};

void BM_MenuPanelRebuild1080p(benchmark::State& state) {
    const OvGeometry g = ov_geometry(1920, 1080);
    std::vector<uint8_t> out;
    for (auto _ : state) benchmark::DoNotOptimize(ov_render(kSettingsPage, g.panel_width, g.line_height + 4, g.size, out));
}
BENCHMARK(BM_MenuPanelRebuild1080p)->Unit(benchmark::kMillisecond);

void BM_MenuPanelCopyBaseline(benchmark::State& state) {
    const OvGeometry g = ov_geometry(1920, 1080);
    std::vector<uint8_t> panel;
    const int h = ov_render(kSettingsPage, g.panel_width, g.line_height + 4, g.size, panel);
    std::vector<uint8_t> copy(size_t(g.panel_width) * h * 4);
    for (auto _ : state) {
        std::memcpy(copy.data(), panel.data(), copy.size());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MenuPanelCopyBaseline)->Unit(benchmark::kMillisecond);

void BM_InfoLineRebuild1080p(benchmark::State& state) {
    const OvGeometry g = ov_geometry(1920, 1080);
    std::vector<uint8_t> out;
    for (auto _ : state) benchmark::DoNotOptimize(ov_render({{"60 FPS", kOvInfo}}, 5 * g.size, g.line_height, g.size, out));
}
BENCHMARK(BM_InfoLineRebuild1080p)->Unit(benchmark::kMillisecond);

void push_key(SDL_Scancode sc, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.scancode = sc;
    SDL_PushEvent(&e);
}

// One pass of the frame loop's event and input steps; the passes it takes
// until the guest sees the press are counted.
void BM_KeyPressToPadState(benchmark::State& state) {
    ini_use("");
    input_init({}, "/tmp/frontend_bench_keys.txt");
    double now = 0, passes = 0, presses = 0;
    bool down = false;
    for (auto _ : state) {
        down = !down;
        push_key(SDL_SCANCODE_SPACE, down);
        int pass = 0;
        do {
            SDL_Event e;
            while (SDL_PollEvent(&e)) input_event(e);
            input_update({now += 0.001, 960, 720, false});
            ++pass;
        } while (bool(video_classic(0).buttons & kClassicA) != down);
        passes += pass;
        ++presses;
    }
    state.counters["passes"] = passes / presses;
}
BENCHMARK(BM_KeyPressToPadState)->Unit(benchmark::kMicrosecond);

void BM_EventPushPollBaseline(benchmark::State& state) {
    bool down = false;
    for (auto _ : state) {
        down = !down;
        push_key(SDL_SCANCODE_SPACE, down);
        SDL_Event e;
        while (SDL_PollEvent(&e)) benchmark::DoNotOptimize(e.type);
    }
}
BENCHMARK(BM_EventPushPollBaseline)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS) != 0) return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}

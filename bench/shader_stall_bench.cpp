// The frame in which a new TEV configuration first appears, next to the
// median frame of the same run: the reference scene (2,000 draws) plus one
// quad in a configuration not drawn before, waited for with a fence.
//  - cold: no program cache; the program is linked on the spot;
//  - warm cache: a previous run left the program's binary in the cache
//    directory (the cache is forgotten in between, as a new run starts);
//  - shader list: the configuration's line is in the shader list, which the
//    start links in the background while ordinary frames go on.
// A random salt (set before the first program) makes every program text new
// to Mesa's own disk cache, so "cold" is cold on every run of this program.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench/render_scene.h"
#include "video/renderer/program_cache.h"
#include "video/shader_gen.h"
#include "video/shader_list.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kTrials = 5;
constexpr int kPlainFramesPerTrial = 4;

double frame_ms(const bench::ChunkWriter& frame) {
    const Clock::time_point t0 = Clock::now();
    frame.replay();
    bench::wait_for_gpu();
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// Configuration k: stage 3's colour input C and alpha input C, skipping the
// scene's own (9, 7).
std::pair<unsigned, unsigned> variant(unsigned k) {
    k += 1;
    return {(9 + k) % 16, (7 + k / 16) % 8};
}

// The scene followed by one quad in configuration k (then the scene's stage 3 again).
bench::ChunkWriter stall_frame(const bench::ChunkWriter& scene, unsigned k) {
    bench::ChunkWriter c = scene;
    auto [colour_c, alpha_c] = variant(k);
    bench::scene_stage(c, 3, 15, 0, colour_c, 15, 7, 7, alpha_c, 0);
    c.draw(0x80, kVtxColor0, bench::grid_quad(k % bench::kGridColumns, 0));
    bench::scene_stage(c, 3, 15, 0, 9, 15, 7, 7, 7, 0);
    return c;
}

// The shader list line of configuration k, from the registers it leaves.
std::string list_line(unsigned k) {
    bench::ChunkWriter c;
    bench::scene_state(c);
    auto [colour_c, alpha_c] = variant(k);
    bench::scene_stage(c, 3, 15, 0, colour_c, 15, 7, 7, alpha_c, 0);
    c.replay();
    GxShaderReg regs[kMaxShaderRegs];
    const std::string line = shader_list_line(regs, gx_shader_regs(g_video.bp, g_video.xf, kVtxColor0, regs));
    bench::ChunkWriter back;
    bench::scene_state(back);  // the scene's stage 3 again
    back.replay();
    return line;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

enum class Mode { kCold, kWarmCache, kShaderList };

void run(benchmark::State& state, Mode mode, unsigned first_variant) {
    bench::start_renderer();
    const std::string dir = (fs::temp_directory_path() / ("shader_stall_" + std::to_string(getpid()) + "_" +
                                                         std::to_string(first_variant)))
                                .string();
    fs::create_directories(dir);
    const bench::ChunkWriter scene = bench::scene_frame();
    g_video.opt.shader_dir = mode == Mode::kCold ? "" : dir;
    g_video.opt.shader_list.clear();
    g_video.opt.shader_lists.clear();
    program_cache_forget();
    frame_ms(scene);  // the scene's own program

    std::vector<double> plain, stalls;
    for (auto _ : state) {
        for (int trial = 0; trial < kTrials; trial++) {
            const unsigned k = first_variant + unsigned(trial);
            const bench::ChunkWriter stall = stall_frame(scene, k);
            if (mode == Mode::kWarmCache) {
                frame_ms(stall);         // the run before: the binary goes to the cache
                program_cache_forget();  // this run starts
                frame_ms(scene);
            } else if (mode == Mode::kShaderList) {
                const std::string list = dir + "/list_" + std::to_string(k) + ".txt";
                if (FILE* f = fopen(list.c_str(), "w")) {
                    fprintf(f, "%s\n", list_line(k).c_str());
                    fclose(f);
                }
                program_cache_forget();
                g_video.opt.shader_lists = {list};
                program_cache_start();
                while (program_cache_pending() > 0) {  // the frame loop's passes go on meanwhile
                    draw_idle_step();
                    plain.push_back(frame_ms(scene));
                }
                draw_idle_step();
            }
            for (int i = 0; i < kPlainFramesPerTrial; i++) plain.push_back(frame_ms(scene));
            stalls.push_back(frame_ms(stall));
        }
    }
    const double m = median(plain), worst = *std::max_element(stalls.begin(), stalls.end());
    state.counters["median_frame_ms"] = m;
    state.counters["new_config_frame_ms"] = median(stalls);
    state.counters["worst_new_config_ms"] = worst;
    state.counters["worst_over_median"] = worst / m;
    g_video.opt.shader_dir.clear();
    g_video.opt.shader_lists.clear();
    std::error_code error;
    fs::remove_all(dir, error);
}

void BM_NewConfigCold(benchmark::State& state) { run(state, Mode::kCold, 0); }
void BM_NewConfigWarmCache(benchmark::State& state) { run(state, Mode::kWarmCache, 20); }
void BM_NewConfigShaderList(benchmark::State& state) { run(state, Mode::kShaderList, 40); }

BENCHMARK(BM_NewConfigCold)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NewConfigWarmCache)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NewConfigShaderList)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    std::random_device random;
    setenv("PELLAM_SHADERSALT", ("stall bench " + std::to_string(random())).c_str(), 1);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

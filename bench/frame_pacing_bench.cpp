// Frame pacing with an idle game: the real clock thread produces NTSC
// retraces while the main thread runs the frame loop's drawing pass (replay,
// one present per retrace, the idle wait) over an XFB copy at scale 1 in a
// 1280 x 720 window of the offscreen driver (vsync off). Over 600 retraces:
// each present interval's deviation from the retrace period (p50, p99), next
// to the same figures of the retrace timer itself, timestamped in the same run
// by a thread parked like an idle guest thread.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "bench/render_scene.h"
#include "bench/retrace_clock.h"
#include "bench/run_and_exit.h"
#include "bench/timer_baseline.h"
#include "runtime/guest_memory.h"
#include "video/renderer/frame_pass.h"

namespace {

constexpr int kRetraces = 600;
constexpr uint32_t kXfb = 0x00500000;

void show_a_copy() {
    mem_init();  // the external frame buffer's memory stays zero: the GPU copy is shown
    bench::ChunkWriter c;
    c.bp(bp::kBlendMode, bp::kColorUpdate.mask() | bp::kAlphaUpdate.mask());
    c.bp(bp::kClearAr, 0xFF20).bp(bp::kClearGb, 0x3040);
    c.bp(bp::kCopySource, 0).bp(bp::kCopySize, bp::kCopyHeightMinus1.with(0, 479) |
                                                                  bp::kCopyWidthMinus1.with(0, 639));
    c.bp(bp::kCopyDestination, kXfb >> 5);
    c.bp(bp::kCopyExecute, bp::kCopyToXfb.mask() | bp::kCopyClear.mask());
    c.replay();
    video_set_xfb(kXfb);
}

std::vector<double> deviations_ms(const std::vector<int64_t>& stamps) {
    std::vector<double> out;
    for (size_t i = 1; i < stamps.size(); ++i)
        if (stamps[i - 1] && stamps[i])
            out.push_back(std::abs(double(stamps[i] - stamps[i - 1]) - bench::kNominalNs) / 1e6);
    return out;
}

// The wake-up times of a thread parked like an idle guest thread, one per
// retrace (0 where the loaded machine let one go by unseen), until `done`.
std::vector<int64_t> retrace_wakeups(const std::atomic<bool>& done) {
    std::atomic_ref<uint8_t>(g_idle_waiting).store(1);
    std::vector<int64_t> stamps;
    int seen = video_retraces();
    while (!done.load()) {
        g_idle_event.wait_for_ns(100'000'000);
        const int64_t now = steady_ns();
        int count;
        {
            std::lock_guard lock(g_hw);
            count = video_retraces();
        }
        if (count == seen) continue;
        if (count != seen + 1) stamps.push_back(0);
        stamps.push_back(now);
        seen = count;
    }
    return stamps;
}

void BM_FramePacing_IdleGame(benchmark::State& state) {
    SDL_Window* window = bench::start_renderer(1280, 720);
    show_a_copy();
    bench::start_clock_once();
    for (auto _ : state) {
        std::atomic<bool> done{false};
        std::vector<int64_t> retraces;
        std::thread timer([&] { retraces = retrace_wakeups(done); });
        std::vector<int64_t> presents;
        uint64_t presented = g_video.cnt[kCntPresents];
        while (presents.size() <= kRetraces) {
            frame_pass(window);
            if (g_video.cnt[kCntPresents] != presented) {
                presented = g_video.cnt[kCntPresents];
                presents.push_back(steady_ns());
            }
        }
        done.store(true);
        timer.join();
        const std::vector<double> present_dev = deviations_ms(presents), retrace_dev = deviations_ms(retraces);
        state.counters["present_p50_ms"] = bench::percentile(present_dev, 0.5);
        state.counters["present_p99_ms"] = bench::percentile(present_dev, 0.99);
        state.counters["retrace_p50_ms"] = bench::percentile(retrace_dev, 0.5);
        state.counters["retrace_p99_ms"] = bench::percentile(retrace_dev, 0.99);
        state.counters["retraces_unseen"] = double(std::count(retraces.begin(), retraces.end(), 0));
        state.counters["mean_present_period_ms"] = double(presents.back() - presents.front()) / kRetraces / 1e6;
    }
}

BENCHMARK(BM_FramePacing_IdleGame)->Iterations(1)->Unit(benchmark::kSecond);
// The same machine's bare timer, measured in the same run.
BENCHMARK(bench::BM_TimerOvershoot_Baseline)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return bench::run_benchmarks(argc, argv); }

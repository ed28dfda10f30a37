// One 5 ms mixer frame of looping ADPCM voices with polyphase resampling, all
// nine buses with their volume ramps, envelope and filter, aux exchanges and
// output, as a percentage of the frame's 5 ms on one core; and the same
// frame with a game's usual mix (ratio 1.0, steady volumes, no filter). The baseline sums
// the same number of already decoded voices into nine buses with fixed
// volumes: the floor of any mixer of this many voices and buses.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "audio/audio.h"
#include "hw/audio_dsp.h"
#include "runtime/console.h"
#include "runtime/guest_memory.h"

namespace {

// Physical addresses.
constexpr uint32_t kList = 0x00100000;
constexpr uint32_t kZeros = 0x00101000;
constexpr uint32_t kAux = 0x00102000;  // aux exchanges out and back
constexpr uint32_t kOut = 0x00108000;
constexpr uint32_t kPbs = 0x00200000;
constexpr uint32_t kStaging = 0x00400000;
constexpr uint32_t kFramesPerVoice = 64;
constexpr uint32_t kVoiceBytes = kFramesPerVoice * 8;

void w16(uint32_t phys, uint16_t v) { guest_w16(0x80000000u + phys, v); }

// Generated resampling tables: a smooth four-tap interpolator per phase.
void load_generated_coefs() {
    const std::string path = (std::filesystem::temp_directory_path() / "ax_mix_bench_coefs").string();
    std::filesystem::create_directories(path);
    FILE* f = std::fopen((path + "/dsp_coef.bin").c_str(), "wb");
    for (int t = 0; t < 4; ++t)
        for (int p = 0; p < 128; ++p)
            for (int k = 0; k < 4; ++k) {
                const double x = (k - 1.5) - p / 128.0;
                const auto c = static_cast<int16_t>(std::lround(0x4000 * std::exp(-x * x)));
                std::fputc((c >> 8) & 0xFF, f);
                std::fputc(c & 0xFF, f);
            }
    std::fclose(f);
    if (!ax_load_coefs(path)) std::abort();
}

// Noise-like ADPCM frames for every voice, copied into ARAM by DMA.
void load_samples(int voices) {
    const uint32_t bytes = voices * kVoiceBytes;
    uint32_t seed = 12345;
    for (uint32_t i = 0; i < bytes; ++i) {
        seed = seed * 1103515245 + 12345;
        const uint8_t header = static_cast<uint8_t>((i / 8 % 8) << 4 | 8);
        guest_w8(0x80000000u + kStaging + i, i % 8 == 0 ? header : static_cast<uint8_t>(seed >> 16));
    }
    dsp_write(0x20, kStaging >> 16);
    dsp_write(0x22, kStaging & 0xFFFF);
    dsp_write(0x24, 0);
    dsp_write(0x26, 0);
    dsp_write(0x28, static_cast<uint16_t>(bytes >> 16));
    dsp_write(0x2A, static_cast<uint16_t>(bytes));
}

// `everything`: every bus with its ramp, ratios around 1.0, envelope ramps,
// the filter on every other voice, volumes across the whole range. Otherwise
// a game's usual mix: voices at their recorded rate (ratio 1.0), steady
// volumes up to 1.0, no filter.
void build_pbs(int voices, bool everything) {
    for (int v = 0; v < voices; ++v) {
        uint16_t w[98] = {};
        const uint32_t pb = kPbs + 0x100 * v;
        const uint32_t next = v + 1 < voices ? pb + 0x100 : 0;
        const uint32_t start = v * kVoiceBytes * 2 + 2;  // nibbles
        const uint32_t end = start + kFramesPerVoice * 16 - 3;
        const uint32_t ratio = everything ? 0xC000 + (v * 0x520) % 0x8000 : 0x10000;
        auto set32 = [&](int word, uint32_t value) {
            w[word] = static_cast<uint16_t>(value >> 16);
            w[word + 1] = static_cast<uint16_t>(value);
        };
        set32(0, next);
        w[4] = 0;  // polyphase
        w[5] = v & 3;
        w[6] = everything ? 0x1CB7 | 0x2948 : 0x1CB7;  // every bus, with or without the ramps
        w[7] = 1;
        for (int word = 9; word <= 25; word += 2) {
            w[word] = static_cast<uint16_t>(everything ? 0x2000 + 64 * v : 0x1000 + (64 * v) % 0x7000);
            w[word + 1] = everything ? 1 : 0;
        }
        w[50] = 0x7000;
        w[51] = everything ? 0xFFFF : 0;
        w[55] = 1;
        set32(57, start);
        set32(59, end);
        set32(61, start);
        const int16_t coefs[16] = {0, 0, 2048, 0, 3600, -1600, 4000, -2000, 1000, 500, 3000, -1200, 1500, 0, 3900, -1900};
        for (int i = 0; i < 16; ++i) w[63 + i] = static_cast<uint16_t>(coefs[i]);
        w[80] = 0x08;
        set32(83, ratio);
        w[90] = 0x08;
        w[93] = everything ? v & 1 : 0;  // the filter on every other voice
        w[95] = 0x6000;
        w[96] = 0x1000;
        for (int i = 0; i < 98; ++i) w16(pb + 2 * i, w[i]);
    }
}

void build_list() {
    const auto hi = [](uint32_t a) { return static_cast<uint16_t>(a >> 16); };
    const auto lo = [](uint32_t a) { return static_cast<uint16_t>(a); };
    const std::vector<uint16_t> list = {
        0x0000, hi(kZeros), lo(kZeros), 0x0002, hi(kPbs), lo(kPbs), 0x0003,
        0x0004, hi(kAux), lo(kAux), hi(kAux), lo(kAux),
        0x0005, hi(kAux + 0x800), lo(kAux + 0x800), hi(kAux + 0x800), lo(kAux + 0x800),
        0x000E, hi(kOut), lo(kOut), hi(kOut + 0x400), lo(kOut + 0x400), 0x000F,
    };
    for (size_t i = 0; i < list.size(); ++i) w16(kList + 2 * static_cast<uint32_t>(i), list[i]);
}

void setup(int voices, bool everything) {
    static const bool once = [] {
        if (!mem_init()) std::abort();
        g_gamecube = 1;
        dsp_init();
        load_generated_coefs();
        for (uint32_t i = 0; i < 64; i += 2) w16(kZeros + i, 0);
        return true;
    }();
    (void)once;
    load_samples(voices);
    build_pbs(voices, everything);
    build_list();
}

// Percentage of the 5 ms frame one iteration takes, from the thread's CPU time
// per iteration: 1 / (iterations * 5e-5 / seconds).
benchmark::Counter pct_of_frame() {
    return benchmark::Counter(0.005 / 100, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert,
                              benchmark::Counter::OneK::kIs1000);
}

void mix_frames(benchmark::State& state, bool everything) {
    const int voices = static_cast<int>(state.range(0));
    setup(voices, everything);
    for (auto _ : state) {
        ax_command_list(kList);
        benchmark::ClobberMemory();
    }
    state.counters["pct_of_frame"] = pct_of_frame();
}

void BM_AxMixFrame(benchmark::State& state) { mix_frames(state, true); }
BENCHMARK(BM_AxMixFrame)->Arg(64)->Arg(1024);

void BM_AxMixFrameUsualMix(benchmark::State& state) { mix_frames(state, false); }
BENCHMARK(BM_AxMixFrameUsualMix)->Arg(64)->Arg(1024);

void BM_BareBusSum_Baseline(benchmark::State& state) {
    const int voices = static_cast<int>(state.range(0));
    std::vector<int16_t> decoded(voices * 160);
    for (size_t i = 0; i < decoded.size(); ++i) decoded[i] = static_cast<int16_t>(i * 7919);
    std::vector<int32_t> buses(9 * 160);
    for (auto _ : state) {
        for (int v = 0; v < voices; ++v) {
            const int16_t* s = &decoded[v * 160];
            for (int b = 0; b < 9; ++b)
                for (int i = 0; i < 160; ++i) buses[b * 160 + i] += (s[i] * (0x2000 + b)) >> 15;
        }
        benchmark::DoNotOptimize(buses.data());
        benchmark::ClobberMemory();
    }
    state.counters["pct_of_frame"] = pct_of_frame();
}
BENCHMARK(BM_BareBusSum_Baseline)->Arg(64)->Arg(1024);

}  // namespace

BENCHMARK_MAIN();

// The fetcher's batched path against one sample at a time, across frame
// headers, both kinds of odd end address, loops, streams and the end of a
// voice; and resampling past what one batch holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "audio/audio.h"
#include "audio/ax_accel.h"
#include "audio/ax_resample.h"
#include "hw/audio_dsp.h"
#include "runtime/console.h"
#include "runtime/guest_memory.h"

namespace {

constexpr uint32_t kStaging = 0x00200000;
constexpr uint32_t kBytes = 256;  // 32 ADPCM frames

// `bytes` (a multiple of 32) into ARAM at `aram` by DMA.
void load_aram(uint32_t aram, const std::vector<uint8_t>& bytes) {
    for (uint32_t i = 0; i < bytes.size(); ++i) guest_w8(0x80000000u + kStaging + i, bytes[i]);
    dsp_write(0x20, kStaging >> 16);
    dsp_write(0x22, kStaging & 0xFFFF);
    dsp_write(0x24, static_cast<uint16_t>(aram >> 16));
    dsp_write(0x26, static_cast<uint16_t>(aram));
    dsp_write(0x28, 0);
    dsp_write(0x2A, static_cast<uint16_t>(bytes.size()));
}

// Noise-like ADPCM frames at ARAM 0, each header naming a different predictor.
void load_frames() {
    std::vector<uint8_t> bytes(kBytes);
    uint32_t seed = 7;
    for (uint32_t i = 0; i < kBytes; ++i) {
        seed = seed * 1103515245 + 12345;
        const auto header = static_cast<uint8_t>((i / 8 % 8) << 4 | (i / 8 % 12));
        bytes[i] = i % 8 == 0 ? header : static_cast<uint8_t>(seed >> 16);
    }
    load_aram(0, bytes);
}

void set32(uint16_t* pb, int word, uint32_t v) {
    pb[word] = static_cast<uint16_t>(v >> 16);
    pb[word + 1] = static_cast<uint16_t>(v);
}

TEST(AxAccel, FillMatchesSampleBySample) {
    ASSERT_TRUE(mem_init());
    g_gamecube = 1;
    dsp_init();
    load_frames();
    struct Case {
        const char* name;
        uint32_t loop, end;  // nibble addresses
        uint16_t looping, stream, format;
    };
    const Case cases[] = {
        {"looping, end inside a frame", 2, 0x9D, 1, 0, 0},
        {"looping, end on a frame start", 0x22, 0xA0, 1, 0, 0},
        {"looping, end one past a frame start", 0x12, 0x71, 1, 0, 0},
        {"streamed loop keeps its history", 2, 0x5E, 1, 1, 0},
        {"non-looping voice ends", 2, 0x7B, 0, 0, 0},
        {"8-bit PCM", 0x10, 0x90, 1, 0, 0x0009},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint16_t pb[pbw::kWords] = {};
        pb[pbw::kRunning] = 1;
        pb[pbw::kStream] = c.stream;
        pb[pbw::kLoopFlag] = c.looping;
        pb[pbw::kFormat] = c.format;
        set32(pb, pbw::kLoopAddr, c.loop);
        set32(pb, pbw::kEndAddr, c.end);
        set32(pb, pbw::kCurAddr, 2);
        const int16_t coefs[16] = {0, 0, 2048, 0, 3600, -1600, 4000, -2000, 1000, 500, 3000, -1200, 1500, 0, 3900, -1900};
        for (int i = 0; i < 16; ++i) pb[pbw::kAdpcmCoefs + i] = static_cast<uint16_t>(coefs[i]);
        pb[pbw::kGain] = 0x0800;
        pb[pbw::kPredScale] = 0x0B;
        pb[pbw::kYn1] = 0x1234;
        pb[pbw::kLoopPredScale] = 0x25;
        pb[pbw::kLoopYn1] = 0xF000;
        pb[pbw::kLoopYn2] = 0x0100;

        uint16_t one[pbw::kWords], batched[pbw::kWords];
        std::copy(pb, pb + pbw::kWords, one);
        std::copy(pb, pb + pbw::kWords, batched);
        // Uneven batches, each with its own fetcher as the mixer's sub-frames have.
        for (int n : {1, 7, 40, 33, 128, 64, 100}) {
            std::vector<int16_t> expected(n), got(n);
            Accel a(one);
            for (int16_t& s : expected) s = a.sample();
            a.store();
            Accel b(batched);
            b.fill(got.data(), n);
            b.store();
            ASSERT_EQ(got, expected) << n;
            ASSERT_TRUE(std::equal(one, one + pbw::kWords, batched)) << n;
        }
        EXPECT_EQ(one[pbw::kRunning], c.looping ? 1 : 0);
        if (c.stream) {
            EXPECT_GT(one[pbw::kStreamLoops], 0);
        }
    }
    g_gamecube = 0;
}

// Ratios above 4 take more samples than one pass decodes ahead; every fifth
// sample of a ramp must still come out, and the history end on the last four.
TEST(AxAccel, ResamplingFasterThanFourTimes) {
    ASSERT_TRUE(mem_init());
    g_gamecube = 1;
    dsp_init();
    constexpr uint32_t kAram = 0x1000;  // bytes
    std::vector<uint8_t> bytes(0x200);
    for (uint32_t k = 0; k < bytes.size() / 2; ++k) {
        bytes[2 * k] = static_cast<uint8_t>((100 * k + 1) >> 8);
        bytes[2 * k + 1] = static_cast<uint8_t>(100 * k + 1);
    }
    load_aram(kAram, bytes);
    uint16_t pb[pbw::kWords] = {};
    pb[pbw::kRunning] = 1;
    pb[4] = 1;                  // linear interpolation
    pb[pbw::kFormat] = 0x000A;  // 16-bit PCM
    pb[pbw::kGain] = 0x0800;    // 1.0
    set32(pb, pbw::kLoopAddr, kAram / 2);
    set32(pb, pbw::kEndAddr, kAram / 2 + 0xFF);
    set32(pb, pbw::kCurAddr, kAram / 2);
    set32(pb, 83, 0x50000);  // ratio 5.0
    Accel accel(pb);
    int16_t out[kAxSubFrame];
    ax_resample(pb, accel, out);
    for (int i = 0; i < kAxSubFrame; ++i) ASSERT_EQ(out[i], 100 * (5 * i + 1) + 1) << i;
    for (int j = 0; j < 4; ++j) EXPECT_EQ(pb[86 + j], 100 * (156 + j) + 1) << j;
    g_gamecube = 0;
}

// Decodes counts[v] samples of each of four voices one sample at a time (from
// `alone`, into `expected`) and in lockstep (from `together`), and checks both
// give the same samples and leave the same PBs.
using FourPbs = uint16_t[4][pbw::kWords];
void expect_lockstep_matches_alone(FourPbs& alone, FourPbs& together, const int (&counts)[4],
                                   std::vector<int16_t> (&expected)[4]) {
    std::vector<int16_t> got[4];
    for (int v = 0; v < 4; ++v) {
        expected[v].resize(counts[v]);
        got[v].resize(128);
        Accel a(alone[v]);
        for (int16_t& s : expected[v]) s = a.sample();
        a.store();
    }
    Accel accels[4] = {Accel(together[0]), Accel(together[1]), Accel(together[2]), Accel(together[3])};
    int16_t* const out[4] = {got[0].data(), got[1].data(), got[2].data(), got[3].data()};
    accel_fill_lockstep(accels, out, counts);
    for (int v = 0; v < 4; ++v) {
        accels[v].store();
        got[v].resize(counts[v]);
        ASSERT_EQ(got[v], expected[v]) << "voice " << v;
        ASSERT_TRUE(std::equal(alone[v], alone[v] + pbw::kWords, together[v])) << "voice " << v;
    }
}

// Fetching several voices in lockstep gives each the samples and end state
// it has alone: voices at different frame positions, one ending mid-run, one
// PCM, and uneven counts, so every voice is sometimes alone in the run.
TEST(AxAccel, LockstepFillMatchesEachVoiceAlone) {
    ASSERT_TRUE(mem_init());
    g_gamecube = 1;
    dsp_init();
    load_frames();
    struct Voice {
        uint32_t loop, end, cur;
        uint16_t looping, format;
    };
    constexpr Voice kVoices[4] = {
        {2, 0x9D, 2, 1, 0}, {0x22, 0xA0, 0x27, 1, 0}, {2, 0x4B, 0x13, 0, 0}, {0x10, 0x90, 0x30, 1, 0x0009}};
    uint16_t alone[4][pbw::kWords] = {}, together[4][pbw::kWords] = {};
    for (int v = 0; v < 4; ++v) {
        uint16_t* pb = alone[v];
        pb[pbw::kRunning] = 1;
        pb[pbw::kLoopFlag] = kVoices[v].looping;
        pb[pbw::kFormat] = kVoices[v].format;
        set32(pb, pbw::kLoopAddr, kVoices[v].loop);
        set32(pb, pbw::kEndAddr, kVoices[v].end);
        set32(pb, pbw::kCurAddr, kVoices[v].cur);
        for (int i = 0; i < 16; ++i) pb[pbw::kAdpcmCoefs + i] = static_cast<uint16_t>(400 * i - 3000 * (i & 1));
        pb[pbw::kGain] = 0x0800;
        pb[pbw::kPredScale] = 0x1B;
        pb[pbw::kYn1] = static_cast<uint16_t>(0x1000 * v);
        pb[pbw::kLoopPredScale] = 0x25;
        std::copy(pb, pb + pbw::kWords, together[v]);
    }
    for (const auto& n : {std::to_array({40, 7, 128, 33}), std::to_array({0, 100, 64, 1}), std::to_array({90, 90, 90, 90})}) {
        const int counts[4] = {n[0], n[1], n[2], n[3]};
        std::vector<int16_t> expected[4];
        ASSERT_NO_FATAL_FAILURE(expect_lockstep_matches_alone(alone, together, counts, expected));
    }
    EXPECT_EQ(alone[2][pbw::kRunning], 0);
    g_gamecube = 0;
}

// Random ADPCM streams through the planned decoding, alone and four in
// lockstep, against one sample at a time: any header (every predictor pair
// and scale), extreme predictors and histories that clip, loops, streams and
// ends anywhere (on and one past a frame start too), uneven batches, and a PCM
// voice now and then among them.
TEST(AxAccel, RandomStreamsDecodeAsSampleBySample) {
    ASSERT_TRUE(mem_init());
    g_gamecube = 1;
    dsp_init();
    std::mt19937 rng(29);
    std::vector<uint8_t> bytes(kBytes);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(rng());
    load_aram(0, bytes);
    const auto extreme = [&]() -> uint16_t {
        const uint32_t pick = rng() % 4;
        return pick == 0 ? 0x8000 : pick == 1 ? 0x7FFF : static_cast<uint16_t>(rng());
    };
    const auto random_pb = [&](uint16_t* pb) {
        std::fill(pb, pb + pbw::kWords, 0);
        const uint32_t last = 2 * kBytes - 1;  // nibbles
        uint32_t end = 16 + rng() % (last - 16);
        if (rng() % 4 == 0) end = (end & ~15u) | (rng() % 2);  // on or one past a frame start
        const uint32_t loop = rng() % end, cur = rng() % end;
        pb[pbw::kRunning] = 1;
        pb[pbw::kLoopFlag] = static_cast<uint16_t>(rng() % 4 != 0);
        pb[pbw::kStream] = static_cast<uint16_t>(rng() % 3 == 0);
        pb[pbw::kFormat] = rng() % 8 == 0 ? 0x0009 : 0;
        set32(pb, pbw::kLoopAddr, loop);
        set32(pb, pbw::kEndAddr, end);
        set32(pb, pbw::kCurAddr, cur);
        for (int i = 0; i < 16; ++i) pb[pbw::kAdpcmCoefs + i] = extreme();
        pb[pbw::kGain] = 0x0800;
        pb[pbw::kPredScale] = static_cast<uint16_t>(rng());
        pb[pbw::kYn1] = extreme();
        pb[pbw::kYn2] = extreme();
        pb[pbw::kLoopPredScale] = static_cast<uint16_t>(rng());
        pb[pbw::kLoopYn1] = extreme();
        pb[pbw::kLoopYn2] = extreme();
    };
    for (int round = 0; round < 200; ++round) {
        uint16_t alone[4][pbw::kWords], together[4][pbw::kWords], filled[pbw::kWords];
        for (int v = 0; v < 4; ++v) {
            random_pb(alone[v]);
            std::copy(alone[v], alone[v] + pbw::kWords, together[v]);
        }
        std::copy(alone[0], alone[0] + pbw::kWords, filled);
        for (int batch = 0; batch < 6; ++batch) {
            SCOPED_TRACE(testing::Message() << "round " << round << ", batch " << batch);
            int counts[4];
            for (int& count : counts) count = static_cast<int>(rng() % 129);
            std::vector<int16_t> expected[4];
            ASSERT_NO_FATAL_FAILURE(expect_lockstep_matches_alone(alone, together, counts, expected));
            std::vector<int16_t> one(counts[0]);
            Accel f(filled);
            f.fill(one.data(), counts[0]);
            f.store();
            ASSERT_EQ(one, expected[0]);
            ASSERT_TRUE(std::equal(alone[0], alone[0] + pbw::kWords, filled));
        }
    }
    g_gamecube = 0;
}

// The polyphase filter of a batch (16-bit multiply-adds where the table lets
// them be exact) against the path that fetches as it goes, and both against
// the filter's definition (64-bit sums of the table's taps): random tables,
// extreme samples, ratios (1.0 among them), fractions and table choices, over
// consecutive sub-frames; and a table too large for 32-bit sums.
TEST(AxAccel, BatchedPolyphaseMatchesFetchingPath) {
    ASSERT_TRUE(mem_init());
    g_gamecube = 1;
    dsp_init();
    std::mt19937 rng(17);
    constexpr uint32_t kAram = 0x4000;  // bytes: 16-bit samples
    std::vector<uint8_t> bytes(0x2000);
    for (size_t k = 0; k < bytes.size(); k += 2) {
        // Stretches of the most negative sample, where the largest sums arise.
        const uint32_t pick = (k / 2) % 512 < 64 ? 0 : rng() % 8;
        const int16_t v = pick == 0 ? -32768 : pick == 1 ? 32767 : static_cast<int16_t>(rng());
        bytes[k] = static_cast<uint8_t>(v >> 8);
        bytes[k + 1] = static_cast<uint8_t>(v);
    }
    load_aram(kAram, bytes);
    const std::string dir = (std::filesystem::temp_directory_path() / "ax_accel_test_coefs").string();
    std::filesystem::create_directories(dir);
    std::vector<int16_t> taps;  // the table written last, four taps a phase
    // Each phase's taps scaled so their magnitudes sum to at most `limit`.
    const auto write_table = [&](int32_t limit) {
        taps.clear();
        FILE* f = std::fopen((dir + "/dsp_coef.bin").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        for (int phase = 0; phase < 512; ++phase) {
            int16_t c[4];
            if (phase % 16 == 0) {  // the largest row: just inside 32-bit sums, or far outside
                const bool fits = limit < 0x10000;
                c[0] = -32768;
                c[1] = static_cast<int16_t>(fits ? 32768 - limit : -32768);
                c[2] = c[3] = static_cast<int16_t>(fits ? 0 : -32768);
            } else {
                int32_t left = limit;
                for (int16_t& t : c) {
                    const int32_t m = static_cast<int32_t>(rng() % (left < 32768 ? left + 1 : 32769));
                    t = static_cast<int16_t>(rng() & 1 ? -m : (m > 32767 ? 32767 : m));
                    left -= m;
                }
            }
            for (int16_t t : c) {
                taps.push_back(t);
                std::fputc((t >> 8) & 0xFF, f);
                std::fputc(t & 0xFF, f);
            }
        }
        std::fclose(f);
        ASSERT_TRUE(ax_load_coefs(dir));
    };
    // The outputs the filter defines for a sub-frame from `window` (history,
    // then input) at the PB's fraction and ratio before it ran.
    const auto defined_outputs = [&](const AxResampleWindow& window, const uint16_t* pb) {
        std::vector<int16_t> out;
        uint64_t pos = pb[pbw::kSrcFraction];
        const uint64_t step = uint64_t{pb[pbw::kSrcRatio]} << 16 | pb[pbw::kSrcRatio + 1];
        const int16_t* h = window.x;
        const int16_t* table = taps.data() + (pb[pbw::kSrcCoefTable] & 3) * 512;
        for (int i = 0; i < kAxSubFrame; ++i) {
            pos += step;
            h += pos >> 16;
            pos &= 0xFFFF;
            const int16_t* c = table + (pos >> 9) * 4;
            int64_t sum = 0;
            for (int k = 0; k < 4; ++k) sum += int64_t{h[k]} * c[k];
            out.push_back(static_cast<int16_t>(std::clamp<int64_t>(sum >> 15, -32768, 32767)));
        }
        return out;
    };
    for (const int32_t limit : {65535, 131072}) {
        SCOPED_TRACE(limit);
        write_table(limit);
        for (int voice = 0; voice < 60; ++voice) {
            uint16_t pb[pbw::kWords] = {};
            pb[pbw::kRunning] = 1;
            pb[pbw::kLoopFlag] = 1;
            pb[pbw::kFormat] = 0x000A;  // 16-bit PCM: the samples as they are
            pb[pbw::kGain] = 0x0800;
            pb[pbw::kSrcType] = 0;
            pb[pbw::kSrcCoefTable] = static_cast<uint16_t>(rng() % 4);
            set32(pb, pbw::kLoopAddr, kAram / 2);
            set32(pb, pbw::kEndAddr, kAram / 2 + bytes.size() / 2 - 1);
            set32(pb, pbw::kCurAddr, kAram / 2 + rng() % 0x800);
            set32(pb, pbw::kSrcRatio, voice % 3 == 0 ? 0x10000 : 0x800 + rng() % 0x3F000);  // 1.0, or up to four times
            pb[pbw::kSrcFraction] = static_cast<uint16_t>(rng());
            for (int j = 0; j < 4; ++j) pb[pbw::kSrcHistory + j] = static_cast<uint16_t>(j & 1 ? 0x8000 : rng());
            uint16_t batched[pbw::kWords], fetching[pbw::kWords];
            std::copy(pb, pb + pbw::kWords, batched);
            std::copy(pb, pb + pbw::kWords, fetching);
            for (int sub = 0; sub < 5; ++sub) {
                const int n = ax_resample_input(batched);
                ASSERT_GE(n, 0);
                AxResampleWindow window;
                int16_t got[kAxSubFrame], expected[kAxSubFrame];
                Accel a(batched);
                a.fill(window.input(), n);
                a.store();
                uint16_t before[pbw::kWords];
                std::copy(batched, batched + pbw::kWords, before);
                ax_resample_from(batched, window, got);
                ASSERT_EQ(std::vector<int16_t>(got, got + kAxSubFrame), defined_outputs(window, before))
                    << "voice " << voice << ", sub-frame " << sub;
                Accel b(fetching);
                ax_resample(fetching, b, expected);
                b.store();
                ASSERT_TRUE(std::equal(got, got + kAxSubFrame, expected)) << "voice " << voice << ", sub-frame " << sub;
                ASSERT_TRUE(std::equal(batched, batched + pbw::kWords, fetching)) << "voice " << voice;
            }
        }
    }
    ax_load_coefs("/nonexistent");
    g_gamecube = 0;
}

}  // namespace

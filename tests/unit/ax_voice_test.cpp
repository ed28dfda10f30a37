// Voices of the GameCube mixer: sample fetch and decoding from ARAM, loops and
// ends, resampling, parameter updates, envelope, filter and bus routing. Each
// test builds PBs and a command list in guest memory and reads the buses back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "audio/audio.h"
#include "audio/ax_mixer.h"
#include "audio/ax_resample.h"
#include "hw/audio_dsp.h"
#include "runtime/console.h"
#include "runtime/guest_memory.h"

namespace {

// Physical addresses of the test's guest buffers.
constexpr uint32_t kList = 0x00100000;
constexpr uint32_t kPb = 0x00101000;
constexpr uint32_t kPb2 = 0x00101100;
constexpr uint32_t kUpdates = 0x00102000;
constexpr uint32_t kZeros = 0x00103000;  // 0x280 zero bytes, also the zero set-up record
constexpr uint32_t kOut = 0x00110000;
constexpr uint32_t kStereo = 0x00118000;
constexpr uint32_t kStaging = 0x00200000;
constexpr uint32_t kAram = 0x00010000;  // where samples go in ARAM

constexpr int kN = 160;

void w16(uint32_t phys, uint16_t v) { guest_w16(0x80000000u + phys, v); }
void w32(uint32_t phys, uint32_t v) { guest_w32(0x80000000u + phys, v); }
int32_t r32(uint32_t phys) { return static_cast<int32_t>(guest_r32(0x80000000u + phys)); }
int16_t r16(uint32_t phys) { return static_cast<int16_t>(guest_r16(0x80000000u + phys)); }

// Copies bytes into ARAM through the DSP's ARAM DMA registers.
void load_aram(uint32_t aram, const std::vector<uint8_t>& bytes) {
    const uint32_t count = (static_cast<uint32_t>(bytes.size()) + 31) & ~31u;
    for (uint32_t i = 0; i < count; ++i) guest_w8(0x80000000u + kStaging + i, i < bytes.size() ? bytes[i] : 0);
    dsp_write(0x20, kStaging >> 16);
    dsp_write(0x22, kStaging & 0xFFFF);
    dsp_write(0x24, static_cast<uint16_t>(aram >> 16));
    dsp_write(0x26, static_cast<uint16_t>(aram));
    dsp_write(0x28, static_cast<uint16_t>(count >> 16));
    dsp_write(0x2A, static_cast<uint16_t>(count));
}

std::vector<uint8_t> pcm16_bytes(const std::vector<int16_t>& samples) {
    std::vector<uint8_t> b;
    for (int16_t s : samples) {
        b.push_back(static_cast<uint8_t>(s >> 8));
        b.push_back(static_cast<uint8_t>(s));
    }
    return b;
}

// A voice's parameter block, built on the host and copied into the guest.
struct Pb {
    uint16_t w[98] = {};
    void set32(int word, uint32_t v) {
        w[word] = static_cast<uint16_t>(v >> 16);
        w[word + 1] = static_cast<uint16_t>(v);
    }
    uint32_t get32(int word) const { return uint32_t{w[word]} << 16 | w[word + 1]; }
    void put(uint32_t phys) const {
        for (int i = 0; i < 98; ++i) w16(phys + 2 * i, w[i]);
    }
    static Pb get(uint32_t phys) {
        Pb pb;
        for (int i = 0; i < 98; ++i) pb.w[i] = static_cast<uint16_t>(r16(phys + 2 * i));
        return pb;
    }
};

// A running 16-bit PCM voice at sample address `start` of ARAM, no resampling,
// envelope 0x7FFF, on main left at full volume.
Pb pcm16_voice(uint32_t start, uint32_t length) {
    Pb pb;
    pb.w[4] = 2;           // no resampling
    pb.w[6] = 0x0001;      // main left
    pb.w[7] = 1;           // running
    pb.w[9] = 0x8000;      // main left volume: unity
    pb.w[50] = 0x7FFF;     // envelope
    pb.w[56] = 0x000A;     // 16-bit PCM with increment, gain shift 11
    pb.w[79] = 0x0800;     // gain 1.0
    pb.set32(57, start);
    pb.set32(59, start + length - 1);
    pb.set32(61, start);
    pb.w[83] = 1;          // ratio 1.0
    return pb;
}

// What a sample becomes through the 0x7FFF envelope and a unity bus.
int32_t through(int32_t s) { return (s * 0x7FFF) >> 15; }

struct Buses {
    std::vector<int32_t> bus[9];
};

class AxVoice : public testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(mem_init());
        g_gamecube = 1;
        dsp_init();  // ARAM exists on GameCube discs
        for (uint32_t i = 0; i < kAxBlock; i += 4) w32(kZeros + i, 0);
    }
    static void TearDownTestSuite() { g_gamecube = 0; }
    void SetUp() override { ax_load_coefs("/nonexistent"); }

    // The list: clear the buses, mix the PB list at `head`, store all nine buses.
    static Buses mix(uint32_t head = kPb) {
        const uint16_t z_hi = kZeros >> 16, z_lo = kZeros & 0xFFFF;
        auto hi = [](uint32_t a) { return static_cast<uint16_t>(a >> 16); };
        auto lo = [](uint32_t a) { return static_cast<uint16_t>(a); };
        const std::vector<uint16_t> list = {
            0x0000, z_hi, z_lo,
            0x0002, hi(head), lo(head),
            0x0003,
            0x0006, hi(kOut), lo(kOut),  // main L, R, S
            0x0013, hi(kOut + 0x780), lo(kOut + 0x780), hi(kOut + 0xF00), lo(kOut + 0xF00),  // aux A, aux B S
            z_hi, z_lo, z_hi, z_lo, z_hi, z_lo, z_hi, z_lo,
            0x0010, hi(kOut + 0x1180), lo(kOut + 0x1180), z_hi, z_lo,  // aux B L, R
            0x000F,
        };
        for (size_t i = 0; i < list.size(); ++i) w16(kList + 2 * static_cast<uint32_t>(i), list[i]);
        ax_command_list(0x80000000u | kList);
        const uint32_t where[9] = {kOut,         kOut + 0x280,  kOut + 0x500,  kOut + 0x780, kOut + 0xA00,
                                   kOut + 0xC80, kOut + 0x1180, kOut + 0x1400, kOut + 0xF00};
        Buses b;
        for (int k = 0; k < 9; ++k)
            for (int i = 0; i < kN; ++i) b.bus[k].push_back(r32(where[k] + 4 * i));
        return b;
    }
};

TEST_F(AxVoice, OneRunningVoiceFillsTheStereoAndSurroundOutput) {
    load_aram(kAram, pcm16_bytes(std::vector<int16_t>(2 * kN, 1000)));
    Pb pb = pcm16_voice(kAram / 2, 2 * kN);
    pb.w[6] = 0x0007;  // main left, right, surround
    pb.w[11] = 0x4000;  // right at half volume
    pb.w[23] = 0x2000;
    pb.put(kPb);
    for (uint32_t i = 0; i < 0x500; i += 4) w32(kStereo + i, 0xDEADBEEF);
    const uint64_t frames = g_ax_frame;
    const std::vector<uint16_t> list = {0x0000, kZeros >> 16, kZeros & 0xFFFF, 0x0002, kPb >> 16, kPb & 0xFFFF,
                                        0x0003, 0x000E, kOut >> 16, kOut & 0xFFFF, kStereo >> 16, kStereo & 0xFFFF,
                                        0x000F};
    for (size_t i = 0; i < list.size(); ++i) w16(kList + 2 * static_cast<uint32_t>(i), list[i]);
    ax_command_list(kList);  // the mail carries a physical address

    EXPECT_EQ(g_ax_frame, frames + 1);
    const int32_t left = through(1000), right = (left * 0x4000) >> 15, surround = (left * 0x2000) >> 15;
    for (int i = 0; i < kN; ++i) {
        ASSERT_EQ(r16(kStereo + 4 * i), right) << "frame " << i << " starts with the right sample";
        ASSERT_EQ(r16(kStereo + 4 * i + 2), left) << "frame " << i;
        ASSERT_EQ(r32(kOut + 4 * i), surround) << "surround " << i;
    }
    EXPECT_EQ(static_cast<uint32_t>(r32(kStereo + 640)), 0xDEADBEEFu) << "640 bytes of stereo, no more";
    EXPECT_EQ(Pb::get(kPb).get32(61), kAram / 2 + kN) << "the current address is written back";
}

TEST_F(AxVoice, EveryBusTakesItsVolumeAndReportsItsLastSample) {
    struct Route {
        uint16_t enable;
        int bus, volume_word, last_word;
    } routes[] = {
        {0x0001, kMainL, 9, 41},  {0x0002, kMainR, 11, 44}, {0x0004, kMainS, 23, 47},
        {0x0010, kAuxAL, 13, 42}, {0x0020, kAuxAR, 15, 45}, {0x0080, kAuxAS, 25, 48},
        {0x0400, kAuxBL, 17, 43}, {0x0800, kAuxBR, 19, 46}, {0x1000, kAuxBS, 21, 49},
    };
    load_aram(kAram, pcm16_bytes(std::vector<int16_t>(kN, 2000)));
    for (const Route& r : routes) {
        Pb pb = pcm16_voice(kAram / 2, kN);
        pb.w[6] = r.enable;
        pb.w[r.volume_word] = 0x4000;
        pb.put(kPb);
        const Buses b = mix();
        const Pb after = Pb::get(kPb);
        for (int k = 0; k < 9; ++k)
            EXPECT_EQ(b.bus[k][100], k == r.bus ? through(2000) / 2 : 0) << "enable " << r.enable << ", bus " << k;
        EXPECT_EQ(after.w[r.last_word], through(2000) / 2) << "enable " << r.enable;
    }
}

TEST_F(AxVoice, EnvelopeRampAndLowPassFilter) {
    load_aram(kAram, pcm16_bytes(std::vector<int16_t>(kN, 1000)));
    Pb pb = pcm16_voice(kAram / 2, kN);
    pb.w[6] = 0x0001 | 0x0008;  // main left with its ramp
    pb.w[10] = 0xFFFF;          // volume delta -1 per sample
    pb.w[50] = 0x4000;
    pb.w[51] = 1;
    pb.w[93] = 1;
    pb.w[95] = 0x4000;
    pb.w[96] = 0x2000;
    pb.put(kPb);
    const Buses b = mix();
    const Pb after = Pb::get(kPb);

    int32_t y = 0;
    for (int i = 0; i < kN; ++i) {
        const int32_t enveloped = (1000 * (0x4000 + i)) >> 15;
        y = (enveloped * 0x4000 + y * 0x2000) >> 15;
        ASSERT_EQ(b.bus[kMainL][i], (y * (0x8000 - i)) >> 15) << i;
    }
    EXPECT_EQ(after.w[50], 0x4000 + kN);
    EXPECT_EQ(after.w[9], 0x8000 - kN);
    EXPECT_EQ(after.w[94], y);
    EXPECT_EQ(after.w[41], b.bus[kMainL][kN - 1]);
}

// The envelope's volume is signed, a bus volume unsigned; both wrap in 16
// bits, and a product past the 16-bit range saturates: volumes below, at,
// across and above 1.0 (0x8000), on the extreme samples.
TEST_F(AxVoice, EnvelopeAndBusVolumesWrapAndSaturate) {
    const std::vector<int16_t> samples = {-32768, 32767, -32768, 1000, -1, 12345, -32768, 32767};
    std::vector<int16_t> pcm(kN);
    for (int i = 0; i < kN; ++i) pcm[i] = samples[i % samples.size()];
    load_aram(kAram, pcm16_bytes(pcm));
    struct Case {
        uint16_t envelope, envelope_delta, bus, bus_delta;
    };
    const Case cases[] = {
        {0x8000, 0, 0x8000, 0},       {0xFFC0, 1, 0x7FFF, 0},      {0x8000, 0, 0x7F90, 1},
        {0x8010, 0xFFFF, 0x0040, 0xFFFF}, {0x1234, 0x0F0F, 0xFFFF, 0}, {0x4000, 0, 0x7F00, 0x0001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.envelope << " " << c.envelope_delta << " " << c.bus << " "
                                        << c.bus_delta);
        Pb pb = pcm16_voice(kAram / 2, kN);
        pb.w[6] = 0x0001 | 0x0008;  // main left with its ramp
        pb.w[9] = c.bus;
        pb.w[10] = c.bus_delta;
        pb.w[50] = c.envelope;
        pb.w[51] = c.envelope_delta;
        pb.put(kPb);
        const Buses b = mix();
        for (int i = 0; i < kN; ++i) {
            const int32_t enveloped =
                std::clamp((pcm[i] * static_cast<int16_t>(c.envelope + i * c.envelope_delta)) >> 15, -32768, 32767);
            const int32_t expected =
                std::clamp((enveloped * static_cast<uint16_t>(c.bus + i * c.bus_delta)) >> 15, -32768, 32767);
            ASSERT_EQ(b.bus[kMainL][i], expected) << i;
        }
        EXPECT_EQ(Pb::get(kPb).w[50], static_cast<uint16_t>(c.envelope + kN * c.envelope_delta));
    }
}

TEST_F(AxVoice, UpdatesApplyBeforeTheirSubFrame) {
    load_aram(kAram, pcm16_bytes(std::vector<int16_t>(kN, 1000)));
    Pb pb = pcm16_voice(kAram / 2, kN);
    pb.w[7] = 0;
    pb.w[36] = 2;  // two updates before sub-frame 2
    pb.set32(39, kUpdates);
    pb.put(kPb);
    const uint16_t updates[] = {200, 5, 7, 1};  // an index past the PB is skipped
    for (int i = 0; i < 4; ++i) w16(kUpdates + 2 * i, updates[i]);
    const Buses b = mix();
    for (int i = 0; i < kN; ++i) ASSERT_EQ(b.bus[kMainL][i], i < 64 ? 0 : through(1000)) << i;
    EXPECT_EQ(Pb::get(kPb).w[7], 1);
}

TEST_F(AxVoice, PbListFollowsNextAddresses) {
    load_aram(kAram, pcm16_bytes(std::vector<int16_t>(kN, 1000)));
    Pb first = pcm16_voice(kAram / 2, kN);
    first.set32(0, kPb2);
    first.put(kPb);
    Pb second = pcm16_voice(kAram / 2, kN);
    second.w[9] = 0x4000;
    second.put(kPb2);
    EXPECT_EQ(mix().bus[kMainL][10], through(1000) + through(1000) / 2);
}

// The link is read after the voice's last update: one rewriting it skips a PB.
TEST_F(AxVoice, UpdatedLinkIsFollowed) {
    load_aram(kAram, pcm16_bytes(std::vector<int16_t>(kN, 1000)));
    constexpr uint32_t kThird = kPb + 0x200;
    Pb first = pcm16_voice(kAram / 2, kN);
    first.set32(0, kPb2);
    first.w[38] = 1;  // before the last sub-frame
    first.set32(39, kUpdates);
    first.put(kPb);
    const uint16_t updates[] = {1, static_cast<uint16_t>(kThird)};
    for (int i = 0; i < 2; ++i) w16(kUpdates + 2 * i, updates[i]);
    Pb skipped = pcm16_voice(kAram / 2, kN);
    skipped.w[9] = 0x2000;
    skipped.put(kPb2);
    Pb third = pcm16_voice(kAram / 2, kN);
    third.w[9] = 0x4000;
    third.put(kThird);
    EXPECT_EQ(mix().bus[kMainL][10], through(1000) + through(1000) / 2);
}

// An update list outside guest memory is skipped: the PB keeps its words and
// its link, and the list goes on to the next voice.
TEST_F(AxVoice, UpdateListOutsideMemoryIsSkipped) {
    load_aram(kAram, pcm16_bytes(std::vector<int16_t>(kN, 1000)));
    Pb first = pcm16_voice(kAram / 2, kN);
    first.set32(0, kPb2);
    first.w[34] = 1;
    first.set32(39, 0x01FFFF00);  // past the end of MEM1
    first.put(kPb);
    Pb second = pcm16_voice(kAram / 2, kN);
    second.w[9] = 0x4000;
    second.put(kPb2);
    EXPECT_EQ(mix().bus[kMainL][10], through(1000) + through(1000) / 2);
    const Pb after = Pb::get(kPb);
    EXPECT_EQ(after.get32(0), kPb2);
    EXPECT_EQ(after.w[34], 1) << "the PB's own words stay";
}

// A list mixes as its voices do one after another, each seeing what the ones
// before it wrote: across several voices with their own ratios, filters and
// ramps; a PB overlapping the one before it; an update list inside the PB
// before. Each list runs once whole and once a voice at a time.
TEST_F(AxVoice, ListMixesAsItsVoicesOneAfterAnother) {
    std::vector<int16_t> ramp(0x400);
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<int16_t>(i % 3 == 0 ? 50 : 37 * i);
    load_aram(kAram, pcm16_bytes(ramp));
    const auto varied = [](int v) {
        Pb pb = pcm16_voice(kAram / 2 + 16 * v, 0x300);
        pb.w[4] = v % 3;  // polyphase without tables is linear; then one to one
        pb.set32(83, 0xA000 + 0x1800 * v);
        pb.w[6] = 0x1CB7 | 0x2948;
        for (int word = 9; word <= 25; word += 2) pb.w[word] = static_cast<uint16_t>(0x1000 * v + word);
        pb.w[10] = 3;
        pb.w[51] = static_cast<uint16_t>(-v);
        pb.w[93] = v & 1;
        pb.w[95] = 0x5000;
        pb.w[96] = 0x2000;
        return pb;
    };
    struct Placed {
        uint32_t at;
        Pb pb;
    };
    std::vector<Placed> seven;
    for (int v = 0; v < 7; ++v) seven.push_back({kPb + 0x100 * v, varied(v)});
    std::vector<Placed> filtered;  // three filters on among four voices, then all four
    for (int v = 0; v < 8; ++v) {
        Pb pb = varied(v);
        pb.w[93] = v != 3;
        filtered.push_back({kPb + 0x100 * v, pb});
    }
    // Its volumes are the words of the first voice's state after 0x80 bytes.
    Pb overlapping = varied(1);
    overlapping.set32(0, 0);
    overlapping.w[15] = 0x0800;  // the first voice's gain
    Pb updated = varied(2);
    updated.w[34] = 1;
    updated.set32(39, 0x80000000u | (kPb + 2 * 81));  // the first voice's (yn1, yn2) as (word, value)
    const std::vector<Placed> cases[] = {
        seven,
        filtered,
        {{kPb, varied(0)}, {kPb + 0x80, overlapping}},
        {{kPb, pcm16_voice(kAram / 2, 0x300)}, {kPb + 0x200, updated}, {kPb + 0x400, varied(3)}},
    };
    for (const auto& voices : cases) {
        SCOPED_TRACE(voices.size());
        const auto place = [&] {
            for (size_t v = 0; v < voices.size(); ++v) {
                Pb pb = voices[v].pb;
                pb.set32(0, v + 1 < voices.size() ? 0x80000000u | voices[v + 1].at : 0);
                pb.put(voices[v].at);
            }
        };
        place();
        const Buses whole = mix();
        std::vector<Pb> whole_pbs;
        for (const Placed& p : voices) whole_pbs.push_back(Pb::get(p.at));

        place();
        Buses apart;
        for (auto& bus : apart.bus) bus.assign(kN, 0);
        for (size_t v = 0; v < voices.size(); ++v) {
            const uint32_t link = Pb::get(voices[v].at).get32(0);
            w32(voices[v].at, 0);
            const Buses one = mix(voices[v].at);
            w32(voices[v].at, link);
            for (int k = 0; k < 9; ++k)
                for (int i = 0; i < kN; ++i) apart.bus[k][i] += one.bus[k][i];
        }
        for (int k = 0; k < 9; ++k) ASSERT_EQ(whole.bus[k], apart.bus[k]) << k;
        for (size_t v = 0; v < voices.size(); ++v)
            ASSERT_TRUE(std::equal(whole_pbs[v].w, whole_pbs[v].w + 98, Pb::get(voices[v].at).w)) << v;
    }
}

// Resampling over the ramp in[n] = 100 (n + 1); `expected` maps an output
// index to its value, `consumed` is the number of inputs fetched.
TEST_F(AxVoice, ResamplingByTypeAndRatio) {
    std::vector<int16_t> ramp(400);
    for (int n = 0; n < 400; ++n) ramp[n] = static_cast<int16_t>(100 * (n + 1));
    load_aram(kAram, pcm16_bytes(ramp));
    auto in = [&](int n) { return n < 0 ? 0 : int32_t{ramp[n]}; };

    // Generated tables; only their indexing matters.
    std::vector<int16_t> coefs(2048);
    for (int k = 0; k < 2048; ++k) coefs[k] = static_cast<int16_t>((k * 37) % 8192 - 1024);
    const std::string dir = testing::TempDir();
    FILE* f = std::fopen((dir + "/dsp_coef.bin").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    for (int16_t c : coefs) {
        std::fputc((c >> 8) & 0xFF, f);
        std::fputc(c & 0xFF, f);
    }
    std::fclose(f);

    struct Case {
        const char* what;
        uint16_t type;
        uint32_t ratio;
        bool coefs;
        std::function<int32_t(int)> expected;
        uint32_t consumed;
    } cases[] = {
        {"no resampling", 2, 0x10000, false, [&](int i) { return in(i); }, 160},
        {"linear at 1.0: three samples back", 1, 0x10000, false, [&](int i) { return in(i - 3); }, 160},
        {"polyphase without tables is linear", 0, 0x10000, false, [&](int i) { return in(i - 3); }, 160},
        {"linear at 0.5", 1, 0x8000, false,
         [&](int i) {
             const int pushed = (i + 1) / 2;  // the oldest of the history is in(pushed - 4)
             return i % 2 ? in(pushed - 4) : (in(pushed - 4) + in(pushed - 3)) / 2;
         },
         80},
        {"polyphase at 0.5, table 2", 0, 0x8000, true,
         [&](int i) {
             const int pushed = (i + 1) / 2;
             const int phase = i % 2 ? 0 : 64;
             int64_t sum = 0;
             for (int j = 0; j < 4; ++j) sum += int64_t{in(pushed - 4 + j)} * coefs[2 * 512 + phase * 4 + j];
             return static_cast<int32_t>(std::clamp<int64_t>(sum >> 15, -32768, 32767));
         },
         80},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(ax_load_coefs(c.coefs ? dir : "/nonexistent"), c.coefs) << c.what;
        Pb pb = pcm16_voice(kAram / 2, 400);
        pb.w[4] = c.type;
        pb.w[5] = 2;
        pb.set32(83, c.ratio);
        pb.w[50] = 0x8000;  // envelope -1.0 and volume 1.0: the bus holds -sample
        pb.put(kPb);
        const Buses b = mix();
        for (int i = 0; i < kN; ++i)
            ASSERT_EQ(b.bus[kMainL][i], std::min(-c.expected(i), 32767)) << c.what << ", output " << i;
        const Pb after = Pb::get(kPb);
        EXPECT_EQ(after.get32(61), kAram / 2 + c.consumed) << c.what;
        EXPECT_EQ(after.w[85], 0) << c.what;
        EXPECT_EQ(static_cast<int16_t>(after.w[89]), in(static_cast<int>(c.consumed) - 1)) << c.what << ": newest";
    }
}

// A damaged PB or list cannot hold the mixer: a ratio above 16.0 resamples at
// 16.0, and one list processes at most 1024 PBs over all its voice commands.
TEST_F(AxVoice, RatioAndVoiceCountAreBounded) {
    std::vector<int16_t> ramp(0x1000);
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<int16_t>(7 * i);
    load_aram(kAram, pcm16_bytes(ramp));
    const auto looping = [](uint32_t length, uint32_t ratio) {
        Pb pb = pcm16_voice(kAram / 2, length);
        pb.w[4] = 1;  // linear
        pb.w[55] = 1;
        pb.set32(83, ratio);
        return pb;
    };

    looping(0x1000, kAxMostRatio).put(kPb);
    const Buses at_most = mix();
    const Pb at_most_pb = Pb::get(kPb);
    EXPECT_EQ(at_most_pb.get32(61), kAram / 2 + kN * 16);
    looping(0x1000, 0xFFFFFFFF).put(kPb);
    const Buses asked = mix();
    EXPECT_EQ(asked.bus[kMainL], at_most.bus[kMainL]);
    Pb expected = at_most_pb;
    expected.set32(83, 0xFFFFFFFF);  // the PB keeps what the game asked for
    const Pb asked_pb = Pb::get(kPb);
    EXPECT_TRUE(std::equal(expected.w, expected.w + 98, asked_pb.w));

    // One PB linked to itself, processed by two voice commands: 1024 times in all.
    constexpr uint32_t kLoop = 3000;  // 1024 and 2048 frames end at different places in it
    Pb self = looping(kLoop, 0x10000);
    self.set32(0, 0x80000000u | kPb);
    self.put(kPb);
    const std::vector<uint16_t> list = {0x0002, kPb >> 16, kPb & 0xFFFF, 0x0003, 0x0003, 0x000F};
    for (size_t i = 0; i < list.size(); ++i) w16(kList + 2 * static_cast<uint32_t>(i), list[i]);
    ax_command_list(0x80000000u | kList);
    EXPECT_EQ(Pb::get(kPb).get32(61), kAram / 2 + 1024 * kN % kLoop);
}

// 4-bit ADPCM from the decoding equations: 8-byte frames, a header byte
// (coefficient pair << 4 | scale), then 14 nibbles.
struct Adpcm {
    int16_t coefs[16];
    std::vector<uint8_t> bytes;
    std::vector<int16_t> decoded;  // what a decoder must produce
    int16_t yn1 = 0, yn2 = 0;

    static int16_t sat(int64_t v) { return static_cast<int16_t>(std::clamp<int64_t>(v, -32768, 32767)); }
    int64_t predict(int ps) const {
        return (int64_t{coefs[2 * (ps >> 4)]} * yn1 + int64_t{coefs[2 * (ps >> 4) + 1]} * yn2 + 0x400) >> 11;
    }
    int16_t step(int ps, int nibble) {
        const int16_t out = sat(predict(ps) + nibble * (1 << (ps & 15)));
        yn2 = yn1;
        yn1 = out;
        return out;
    }
    int nibble_for(int ps, int16_t x) const {
        const double diff = double(x - predict(ps)) / (1 << (ps & 15));
        return std::clamp<int>(static_cast<int>(std::lround(diff)), -8, 7);
    }
    // Encodes 14 samples with the header that decodes closest to them.
    void encode_frame(const int16_t* x) {
        const int16_t s1 = yn1, s2 = yn2;
        int best_ps = 0;
        int64_t best_error = INT64_MAX;
        for (int ps = 0; ps < 0x80; ++ps) {
            if ((ps & 15) > 12) continue;
            yn1 = s1, yn2 = s2;
            int64_t error = 0;
            for (int i = 0; i < 14; ++i) error += std::abs(x[i] - step(ps, nibble_for(ps, x[i])));
            if (error < best_error) best_error = error, best_ps = ps;
        }
        yn1 = s1, yn2 = s2;
        bytes.push_back(static_cast<uint8_t>(best_ps));
        uint8_t high = 0;
        for (int i = 0; i < 14; ++i) {
            const int n = nibble_for(best_ps, x[i]);
            decoded.push_back(step(best_ps, n));
            if (i % 2 == 0) high = static_cast<uint8_t>((n & 15) << 4);
            else bytes.push_back(high | (n & 15));
        }
    }
    // Decodes one encoded frame again from the current history.
    void decode_frame(int frame) {
        const int ps = bytes[8 * frame];
        for (int i = 0; i < 14; ++i) {
            const int byte = bytes[8 * frame + 1 + i / 2];
            decoded.push_back(step(ps, static_cast<int8_t>((i % 2 ? byte << 4 : byte) & 0xF0) >> 4));
        }
    }

    explicit Adpcm(int frames) {
        // Generated coefficient pairs, none of them the console's.
        const int16_t pairs[16] = {0, 0, 2048, 0, 3600, -1600, 4000, -2000, 1000, 500, 3000, -1200, 1500, 0, 3900, -1900};
        std::copy(pairs, pairs + 16, coefs);
        std::vector<int16_t> x(14 * frames);
        for (size_t i = 0; i < x.size(); ++i)
            x[i] = static_cast<int16_t>(9000 * std::sin(0.21 * i) + 3000 * std::sin(1.3 * i + 0.5));
        for (int f = 0; f < frames; ++f) encode_frame(&x[14 * f]);
    }

    Pb voice(uint32_t start_nibble, uint32_t end_nibble) const {
        Pb pb = pcm16_voice(0, 1);
        pb.w[56] = 0x0000;  // 4-bit ADPCM
        pb.set32(57, start_nibble);
        pb.set32(59, end_nibble);
        pb.set32(61, start_nibble);
        for (int i = 0; i < 16; ++i) pb.w[63 + i] = static_cast<uint16_t>(coefs[i]);
        pb.w[80] = bytes[0];
        return pb;
    }
};

TEST_F(AxVoice, NonLoopingAdpcmVoiceStopsAtItsEnd) {
    const Adpcm adpcm(4);
    load_aram(kAram, adpcm.bytes);
    const uint32_t start = kAram * 2 + 2;  // nibble address after the first header
    struct Case {
        const char* what;
        uint32_t end;
        int samples;
    } cases[] = {
        {"end on a frame's last nibble", start + 2 * 16 + 13, 42},
        {"end inside a frame", start + 2 * 16 + 5, 34},
    };
    for (const Case& c : cases) {
        adpcm.voice(start, c.end).put(kPb);
        const Buses b = mix();
        for (int i = 0; i < kN; ++i)
            ASSERT_EQ(b.bus[kMainL][i], i < c.samples ? through(adpcm.decoded[i]) : 0) << c.what << ", sample " << i;
        const Pb after = Pb::get(kPb);
        EXPECT_EQ(after.w[7], 0) << c.what << ": no longer running";
        EXPECT_EQ(after.get32(61), start) << c.what << ": back at the loop address";
    }
}

// A one-frame loop: a plain voice restarts from the loop history each pass;
// a streamed one keeps its history and counts the passes.
TEST_F(AxVoice, LoopingAdpcmVoiceAndStreamedVoice) {
    Adpcm adpcm(1);
    load_aram(kAram, adpcm.bytes);
    const uint32_t start = kAram * 2 + 2;
    for (uint16_t stream : {0, 1}) {
        Pb pb = adpcm.voice(start, start + 13);
        pb.w[8] = stream;
        pb.w[55] = 1;
        pb.w[90] = adpcm.bytes[0];
        pb.w[91] = 0;  // loop history: the voice's start
        pb.w[92] = 0;
        pb.put(kPb);

        Adpcm reference(1);
        reference.decoded.clear();
        reference.yn1 = reference.yn2 = 0;
        while (reference.decoded.size() < kN) {
            if (!stream) reference.yn1 = reference.yn2 = 0;
            reference.decode_frame(0);
        }
        const Buses b = mix();
        for (int i = 0; i < kN; ++i)
            ASSERT_EQ(b.bus[kMainL][i], through(reference.decoded[i])) << "stream " << stream << ", sample " << i;
        const Pb after = Pb::get(kPb);
        EXPECT_EQ(after.w[7], 1);
        EXPECT_EQ(after.w[97], stream ? 11 : 0) << "stream " << stream << ": 160 samples pass the loop 11 times";
    }
}

}  // namespace

// The GameCube PB list: per voice, parameter updates before each sub-frame,
// then fetch and resample, volume envelope, low-pass filter and the buses.
#include <cstring>

#include <emmintrin.h>

#include "audio/ax_accel.h"
#include "audio/ax_mixer.h"
#include "audio/ax_resample.h"
#include "audio/ax_trace.h"
#include "runtime/guest_memory.h"

namespace {

constexpr int kSubFrames = kAxFrame / kAxSubFrame;
constexpr int kMaxUpdates = 32;

using namespace pbw;

struct BusRoute {
    int volume_word;  // its delta is the next word
    int last_word;
    uint16_t enable;
    uint16_t ramp;
};

// Indexed by bus buffer.
constexpr BusRoute kRoutes[9] = {
    {9, 41, 0x0001, 0x0008},   {11, 44, 0x0002, 0x0008},  {23, 47, 0x0004, 0x0008},
    {13, 42, 0x0010, 0x0040},  {15, 45, 0x0020, 0x0040},  {25, 48, 0x0080, 0x0100},
    {17, 43, 0x0400, 0x0800},  {19, 46, 0x0800, 0x0800},  {21, 49, 0x1000, 0x2000},
};

using Pb = uint16_t[pbw::kWords];

void read_pb(uint32_t address, Pb& pb) {
    std::memcpy(pb, g_mem + address, sizeof pb);
    for (uint16_t& w : pb) w = be16(w);
}

void write_pb(uint32_t address, const Pb& pb) {
    uint16_t be[pbw::kWords];
    for (int i = 0; i < pbw::kWords; ++i) be[i] = be16(pb[i]);
    std::memcpy(g_mem + address, be, sizeof be);
}

int32_t clamp16(int32_t v) { return v < -32768 ? -32768 : v > 32767 ? 32767 : v; }

// Eight samples at a time: the volume is 16-bit and wraps, and the pack
// saturates each (sample * volume) >> 15 to 16 bits.
void envelope(Pb& pb, int16_t (&s)[kAxSubFrame]) {
    const uint16_t volume = pb[kEnvelope], delta = pb[kEnvelopeDelta];
    const __m128i lanes = _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7);
    __m128i v = _mm_add_epi16(_mm_set1_epi16(static_cast<int16_t>(volume)),
                              _mm_mullo_epi16(_mm_set1_epi16(static_cast<int16_t>(delta)), lanes));
    const __m128i step = _mm_set1_epi16(static_cast<int16_t>(8 * delta));
    for (int i = 0; i < kAxSubFrame; i += 8) {
        auto* at = reinterpret_cast<__m128i*>(s + i);
        const __m128i x = _mm_loadu_si128(at);
        const __m128i low = _mm_mullo_epi16(x, v), high = _mm_mulhi_epi16(x, v);
        const __m128i first = _mm_srai_epi32(_mm_unpacklo_epi16(low, high), 15);
        const __m128i second = _mm_srai_epi32(_mm_unpackhi_epi16(low, high), 15);
        _mm_storeu_si128(at, _mm_packs_epi32(first, second));
        v = _mm_add_epi16(v, step);
    }
    pb[kEnvelope] = static_cast<uint16_t>(volume + kAxSubFrame * delta);
}

// One voice's filter state, and its lockstep step.
struct LowPass {
    int64_t input, feedback;
    int16_t y;
    int16_t* s;

    LowPass() = default;
    explicit LowPass(const Pb& pb, int16_t* samples)
        : input(pb[kFilterInput]),
          feedback(static_cast<int16_t>(pb[kFilterFeedback])),
          y(static_cast<int16_t>(pb[kFilterHistory])),
          s(samples) {}
    void step(int i) { s[i] = y = ax_saturate_chained((s[i] * input + y * feedback) >> 15); }
};

// Voices mixed together; their fetches and filters run in lockstep.
constexpr int kGroup = 4;

// Filters N voices a sample of each in turn: each voice's filter waits on its
// last output, but the voices' do not wait on each other.
template <int N>
void low_pass_lockstep(Pb* const (&pbs)[kGroup], int16_t (&samples)[kGroup][kAxSubFrame], const int (&which)[kGroup]) {
    LowPass f[N];
    for (int k = 0; k < N; ++k) f[k] = LowPass(*pbs[which[k]], samples[which[k]]);
    for (int i = 0; i < kAxSubFrame; ++i)
        for (LowPass& voice : f) voice.step(i);
    for (int k = 0; k < N; ++k) (*pbs[which[k]])[kFilterHistory] = static_cast<uint16_t>(f[k].y);
}

// Filters the voices whose filter is on, those alone.
void low_pass(Pb* const (&pbs)[kGroup], int16_t (&samples)[kGroup][kAxSubFrame], const bool (&on)[kGroup]) {
    int which[kGroup] = {}, count = 0;
    for (int v = 0; v < kGroup; ++v)
        if (on[v]) which[count++] = v;
    switch (count) {
    case 1: low_pass_lockstep<1>(pbs, samples, which); break;
    case 2: low_pass_lockstep<2>(pbs, samples, which); break;
    case 3: low_pass_lockstep<3>(pbs, samples, which); break;
    default: low_pass_lockstep<4>(pbs, samples, which); break;
    }
}

// Plain 32-bit loops over the sub-frame that the compiler vectorizes; compiled
// twice, plain and for AVX2 (below).
[[gnu::always_inline]] inline void mix_into_buses_body(Pb& pb, const int16_t (&samples)[kAxSubFrame], int offset) {
    const uint16_t control = pb[kMixerControl];
    int32_t s[kAxSubFrame];
    for (int i = 0; i < kAxSubFrame; ++i) s[i] = samples[i];
    for (int b = 0; b < 9; ++b) {
        const BusRoute& r = kRoutes[b];
        if (!(control & r.enable)) continue;
        const uint16_t volume = pb[r.volume_word];
        const uint16_t delta = (control & r.ramp) ? pb[r.volume_word + 1] : 0;
        // Silent and staying silent: the bus and the volume keep their values.
        if (volume == 0 && delta == 0) {
            pb[r.last_word] = 0;
            continue;
        }
        int32_t* bus = g_ax_mix[b] + offset;
        // Bus sums wrap like the DSP's accumulators (the game may have loaded any value).
        const auto add = [bus](int i, int32_t v) {
            bus[i] = static_cast<int32_t>(static_cast<uint32_t>(bus[i]) + static_cast<uint32_t>(v));
        };
        // The volume is unsigned 16-bit and wraps; the product fits 32 bits. Below
        // 1.0 (0x8000) for the whole sub-frame, as volumes mostly are, the product
        // shifted back fits 16 bits and needs no clamp.
        const int32_t last = volume + (kAxSubFrame - 1) * static_cast<int16_t>(delta);
        if (volume < 0x8000 && last >= 0 && last < 0x8000) {
            for (int i = 0; i < kAxSubFrame; ++i) add(i, (s[i] * static_cast<uint16_t>(volume + i * delta)) >> 15);
        } else {
            for (int i = 0; i < kAxSubFrame; ++i)
                add(i, clamp16((s[i] * static_cast<uint16_t>(volume + i * delta)) >> 15));
        }
        const int32_t last_vol = static_cast<uint16_t>(volume + (kAxSubFrame - 1) * delta);
        pb[r.volume_word] = static_cast<uint16_t>(volume + kAxSubFrame * delta);
        pb[r.last_word] = static_cast<uint16_t>(clamp16((s[kAxSubFrame - 1] * last_vol) >> 15));
    }
}

void mix_into_buses_plain(Pb& pb, const int16_t (&samples)[kAxSubFrame], int offset) {
    mix_into_buses_body(pb, samples, offset);
}

[[gnu::target("avx2")]] void mix_into_buses_avx2(Pb& pb, const int16_t (&samples)[kAxSubFrame], int offset) {
    mix_into_buses_body(pb, samples, offset);
}

// The AVX2 copy where the host has it, chosen as the program starts: a
// load-time resolver (target_clones) would run before ThreadSanitizer's
// runtime is up, and crash every instrumented program at load.
using MixIntoBuses = void (*)(Pb&, const int16_t (&)[kAxSubFrame], int);
const MixIntoBuses mix_into_buses = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") ? mix_into_buses_avx2 : mix_into_buses_plain;
}();

uint32_t word32(const Pb& pb, int word) { return uint32_t{pb[word]} << 16 | pb[word + 1]; }

void trace_voice(uint32_t address, const Pb& pb) {
    FILE* f = ax_trace();
    if (!f) return;
    std::fprintf(f,
                 "%llu %08X cur %08X end %08X loop %08X fmt %04X mc %04X L %04X/%04X R %04X/%04X ve %04X/%04X "
                 "ratio %08X upd %d%d%d%d%d\n",
                 static_cast<unsigned long long>(g_ax_frame), address, word32(pb, kCurAddr), word32(pb, kEndAddr),
                 word32(pb, kLoopAddr), pb[kFormat], pb[kMixerControl], pb[kMainLeftVolume],
                 pb[kMainLeftVolume + 1], pb[kMainRightVolume], pb[kMainRightVolume + 1], pb[kEnvelope],
                 pb[kEnvelopeDelta], word32(pb, kSrcRatio), pb[kUpdateCounts], pb[kUpdateCounts + 1],
                 pb[kUpdateCounts + 2], pb[kUpdateCounts + 3], pb[kUpdateCounts + 4]);
}

// A voice read from the list, with the parameter updates for its sub-frames.
struct Voice {
    uint32_t address;
    Pb pb;
    uint16_t counts[kSubFrames];
    uint16_t updates[2 * kMaxUpdates];
    int next_update;
};

constexpr uint32_t kUpdateBytes = sizeof(Voice::updates);

uint32_t update_list(const Pb& pb) { return ax_address(pb[kUpdateList], pb[kUpdateList + 1]); }

bool has_updates(const Voice& v) { return v.counts[0] | v.counts[1] | v.counts[2] | v.counts[3] | v.counts[4]; }

// Reads the PB; `read_updates` then takes the rest.
void read_voice_pb(uint32_t address, Voice& v) {
    v.address = address;
    read_pb(address, v.pb);
    std::memcpy(v.counts, v.pb + kUpdateCounts, sizeof v.counts);
}

void read_updates(Voice& v) {
    if (v.pb[pbw::kRunning] == 1) trace_voice(v.address, v.pb);
    v.next_update = 0;
    if (!has_updates(v)) return;
    const uint32_t list = update_list(v.pb);
    if (!ax_mapped(list, kUpdateBytes)) {
        // Nothing to apply (ax_mapped logs it): the PB and its link stay as they are.
        std::memset(v.counts, 0, sizeof v.counts);
        return;
    }
    for (int i = 0; i < 2 * kMaxUpdates; ++i) v.updates[i] = guest_r16(list + 2 * i);
}

void apply_updates(Voice& v, int k) {
    for (int n = 0; n < v.counts[k] && v.next_update < kMaxUpdates; ++n, ++v.next_update) {
        const uint16_t word = v.updates[2 * v.next_update];
        if (word < pbw::kWords) v.pb[word] = v.updates[2 * v.next_update + 1];
    }
}

// The next PB's address: the link words as the voice's updates will leave them.
uint32_t next_address(const Voice& v) {
    uint16_t link[2] = {v.pb[kNext], v.pb[kNext + 1]};
    int applied = 0;
    for (uint16_t c : v.counts) applied += c;
    applied = applied < kMaxUpdates ? applied : kMaxUpdates;
    for (int i = 0; i < applied; ++i)
        if (v.updates[2 * i] < 2) link[v.updates[2 * i]] = v.updates[2 * i + 1];
    return ax_address(link[0], link[1]);
}

bool overlaps(uint32_t a, uint32_t a_len, uint32_t b, uint32_t b_len) { return a < b + b_len && b < a + a_len; }

// Mixes the voices of a group (null past its end) sub-frame by sub-frame, as
// one at a time would.
void mix_group(Voice* const (&voices)[kGroup]) {
    Pb idle = {};  // fills empty places with nothing to fetch
    Pb* pbs[kGroup];
    for (int v = 0; v < kGroup; ++v) pbs[v] = voices[v] ? &voices[v]->pb : &idle;
    for (int k = 0; k < kSubFrames; ++k) {
        bool running[kGroup];
        int counts[kGroup], fetched[kGroup];
        for (int v = 0; v < kGroup; ++v) {
            if (voices[v]) apply_updates(*voices[v], k);
            running[v] = voices[v] && (*pbs[v])[pbw::kRunning] == 1;
            counts[v] = running[v] ? ax_resample_input(*pbs[v]) : 0;
            fetched[v] = counts[v] > 0 ? counts[v] : 0;
        }
        Accel accels[kGroup] = {Accel(*pbs[0]), Accel(*pbs[1]), Accel(*pbs[2]), Accel(*pbs[3])};
        AxResampleWindow in[kGroup];
        int16_t* const ins[kGroup] = {in[0].input(), in[1].input(), in[2].input(), in[3].input()};
        accel_fill_lockstep(accels, ins, fetched);
        int16_t samples[kGroup][kAxSubFrame];
        bool filter[kGroup] = {};
        for (int v = 0; v < kGroup; ++v) {
            if (!running[v]) continue;
            Pb& pb = *pbs[v];
            if (counts[v] < 0) {
                ax_resample(pb, accels[v], samples[v]);
            } else {
                ax_resample_from(pb, in[v], samples[v]);
            }
            accels[v].store();
            envelope(pb, samples[v]);
            filter[v] = pb[kFilterOn] != 0;
        }
        if (filter[0] | filter[1] | filter[2] | filter[3]) low_pass(pbs, samples, filter);
        for (int v = 0; v < kGroup; ++v)
            if (running[v]) mix_into_buses(*pbs[v], samples[v], k * kAxSubFrame);
    }
}

}  // namespace

int ax_gc_voices(uint32_t head, int most) {
    Voice group[kGroup];
    int count = 0;
    const auto flush = [&] {
        Voice* voices[kGroup] = {};
        for (int v = 0; v < count; ++v) voices[v] = &group[v];
        mix_group(voices);
        for (int v = 0; v < count; ++v) write_pb(group[v].address, group[v].pb);
        count = 0;
    };
    uint32_t address = head;
    int n = 0;
    for (; n < most && address != 0x80000000u; ++n) {
        if (!ax_mapped(address, sizeof(Pb))) break;
        // A PB or update list that a voice still in the group will write must be read after it.
        for (int v = 0; v < count; ++v)
            if (overlaps(address, sizeof(Pb), group[v].address, sizeof(Pb))) flush();
        if (count == kGroup) flush();
        read_voice_pb(address, group[count]);
        if (has_updates(group[count])) {
            const uint32_t list = update_list(group[count].pb);
            for (int v = 0; v < count; ++v) {
                if (!overlaps(list, kUpdateBytes, group[v].address, sizeof(Pb))) continue;
                const Voice read = group[count];
                flush();
                group[0] = read;
                break;
            }
        }
        read_updates(group[count]);
        ++count;
        address = next_address(group[count - 1]);
    }
    if (count) flush();
    return n;
}

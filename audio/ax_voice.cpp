// The GameCube PB list: per voice, parameter updates before each sub-frame,
// then fetch and resample, volume envelope, low-pass filter and the buses.
#include <cstring>

#include "audio/ax_accel.h"
#include "audio/ax_mixer.h"
#include "audio/ax_resample.h"
#include "audio/ax_trace.h"
#include "runtime/guest_memory.h"

namespace {

constexpr int kMaxVoices = 1024;
constexpr int kSubFrames = kAxFrame / kAxSubFrame;
constexpr int kMaxUpdates = 32;

constexpr int kMixerControl = 6;
constexpr int kUpdateCounts = 34;
constexpr int kUpdateList = 39;
constexpr int kEnvelope = 50;
constexpr int kEnvelopeDelta = 51;
constexpr int kFilterOn = 93;
constexpr int kFilterHistory = 94;
constexpr int kFilterInput = 95;
constexpr int kFilterFeedback = 96;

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

void envelope(Pb& pb, int16_t (&s)[kAxSubFrame]) {
    const uint16_t volume = pb[kEnvelope], delta = pb[kEnvelopeDelta];
    for (int i = 0; i < kAxSubFrame; ++i) {
        const int32_t v = static_cast<int16_t>(volume + i * delta);
        s[i] = static_cast<int16_t>(clamp16((s[i] * v) >> 15));
    }
    pb[kEnvelope] = static_cast<uint16_t>(volume + kAxSubFrame * delta);
}

void low_pass(Pb& pb, int16_t (&s)[kAxSubFrame]) {
    const int64_t input = pb[kFilterInput];
    const int64_t feedback = static_cast<int16_t>(pb[kFilterFeedback]);
    int16_t y = static_cast<int16_t>(pb[kFilterHistory]);
    for (int16_t& x : s) {
        y = ax_saturate((x * input + y * feedback) >> 15);
        x = y;
    }
    pb[kFilterHistory] = static_cast<uint16_t>(y);
}

// Plain 32-bit loops over the sub-frame that the compiler vectorizes; an AVX2
// copy is chosen at load time where the host has it.
[[gnu::target_clones("avx2", "default")]]
void mix_into_buses(Pb& pb, const int16_t (&samples)[kAxSubFrame], int offset) {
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
        // The volume is unsigned 16-bit and wraps; the product fits 32 bits.
        for (int i = 0; i < kAxSubFrame; ++i) {
            const int32_t vol = static_cast<uint16_t>(volume + i * delta);
            bus[i] += clamp16((s[i] * vol) >> 15);
        }
        const int32_t last_vol = static_cast<uint16_t>(volume + (kAxSubFrame - 1) * delta);
        pb[r.volume_word] = static_cast<uint16_t>(volume + kAxSubFrame * delta);
        pb[r.last_word] = static_cast<uint16_t>(clamp16((s[kAxSubFrame - 1] * last_vol) >> 15));
    }
}

void trace_voice(uint32_t address, const Pb& pb) {
    FILE* f = ax_trace();
    if (!f) return;
    std::fprintf(f,
                 "%llu %08X cur %08X end %08X loop %08X fmt %04X mc %04X L %04X/%04X R %04X/%04X ve %04X/%04X "
                 "ratio %08X upd %d%d%d%d%d\n",
                 static_cast<unsigned long long>(g_ax_frame), address, uint32_t{pb[61]} << 16 | pb[62],
                 uint32_t{pb[59]} << 16 | pb[60], uint32_t{pb[57]} << 16 | pb[58], pb[56], pb[6], pb[9], pb[10],
                 pb[11], pb[12], pb[50], pb[51], uint32_t{pb[83]} << 16 | pb[84], pb[34], pb[35], pb[36], pb[37],
                 pb[38]);
}

void gc_voice(uint32_t address, Pb& pb) {
    if (pb[pbw::kRunning] == 1) trace_voice(address, pb);
    uint16_t counts[kSubFrames];
    std::memcpy(counts, pb + kUpdateCounts, sizeof counts);
    uint16_t updates[2 * kMaxUpdates] = {};
    if (counts[0] | counts[1] | counts[2] | counts[3] | counts[4]) {
        const uint32_t list = ax_address(pb[kUpdateList], pb[kUpdateList + 1]);
        if (ax_mapped(list, sizeof updates))
            for (int i = 0; i < 2 * kMaxUpdates; ++i) updates[i] = guest_r16(list + 2 * i);
    }
    int next_update = 0;
    for (int k = 0; k < kSubFrames; ++k) {
        for (int n = 0; n < counts[k] && next_update < kMaxUpdates; ++n, ++next_update) {
            const uint16_t word = updates[2 * next_update];
            if (word < pbw::kWords) pb[word] = updates[2 * next_update + 1];
        }
        if (pb[pbw::kRunning] != 1) continue;
        Accel accel(pb);
        int16_t samples[kAxSubFrame];
        ax_resample(pb, accel, samples);
        accel.store();
        envelope(pb, samples);
        if (pb[kFilterOn]) low_pass(pb, samples);
        mix_into_buses(pb, samples, k * kAxSubFrame);
    }
}

}  // namespace

void ax_gc_voices(uint32_t head) {
    uint32_t address = head;
    for (int n = 0; n < kMaxVoices && address != 0x80000000u; ++n) {
        if (!ax_mapped(address, sizeof(Pb))) return;
        Pb pb;
        read_pb(address, pb);
        gc_voice(address, pb);
        write_pb(address, pb);
        address = ax_address(pb[0], pb[1]);
    }
}

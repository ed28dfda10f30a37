/*
 * Moves 160-sample blocks between the mixing buses in g_ax_mix and guest memory, swapping byte
 * order on the way, and applies gain and output to the main buses. Block reads go through
 * read_block into a local copy, so an unmapped address leaves the bus as it was. Sums are made in
 * 64 bits and wrapped to 32; only the stereo output saturates. The buses and g_ax_compressor_pos
 * are the state shared between calls.
 */
#include "audio/ax_buses.h"

#include <cstring>

#include "audio/ax_mixer.h"
#include "runtime/guest_memory.h"

namespace {

// Bus sums wrap like the DSP's accumulators instead of overflowing.
int32_t wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }

bool read_block(uint32_t address, int32_t (&block)[kAxFrame]) {
    if (!ax_mapped(address, kAxBlock)) return false;
    std::memcpy(block, g_mem + address, kAxBlock);
    for (int32_t& v : block) v = static_cast<int32_t>(be32(static_cast<uint32_t>(v)));
    return true;
}

constexpr int kCompressorRowOffset = 11;  // rows used while the gain recovers
constexpr uint32_t kGainRow = kAxFrame * 2;

}  // namespace

// Each 6-byte entry holds a 32-bit start and a signed 16-bit step per sample: start 100 with step
// -2 ends at -218 in sample 159. A start of 0 silences the bus whatever the step.
void ax_bus_setup(uint32_t record) {
    if (!ax_mapped(record, 9 * 6)) return;
    for (int b = 0; b < 9; ++b) {
        const int32_t initial = static_cast<int32_t>(guest_r32(record + 6 * b));
        const int16_t delta = static_cast<int16_t>(guest_r16(record + 6 * b + 4));
        for (int i = 0; i < kAxFrame; ++i) g_ax_mix[b][i] = initial == 0 ? 0 : wrap(int64_t{initial} + i * delta);
    }
}

void ax_bus_clear(int bus) { std::memset(g_ax_mix[bus], 0, sizeof g_ax_mix[bus]); }

void ax_bus_store(int bus, uint32_t address) {
    if (!ax_mapped(address, kAxBlock)) return;
    uint32_t block[kAxFrame];
    for (int i = 0; i < kAxFrame; ++i) block[i] = be32(static_cast<uint32_t>(g_ax_mix[bus][i]));
    std::memcpy(g_mem + address, block, kAxBlock);
}

void ax_bus_load(int bus, uint32_t address, bool negate) {
    int32_t block[kAxFrame];
    if (!read_block(address, block)) return;
    for (int i = 0; i < kAxFrame; ++i) g_ax_mix[bus][i] = negate ? wrap(-int64_t{block[i]}) : block[i];
}

void ax_bus_add(int bus, uint32_t address) {
    int32_t block[kAxFrame];
    if (!read_block(address, block)) return;
    for (int i = 0; i < kAxFrame; ++i) g_ax_mix[bus][i] = wrap(int64_t{g_ax_mix[bus][i]} + block[i]);
}

void ax_bus_add_scaled(int bus, uint32_t address, uint16_t volume) {
    int32_t block[kAxFrame];
    if (!read_block(address, block)) return;
    // Volume is 1.15 fixed point: 0x8000 adds the block unchanged, 0x4000 half of it.
    for (int i = 0; i < kAxFrame; ++i)
        g_ax_mix[bus][i] = wrap(g_ax_mix[bus][i] + ((int64_t{block[i]} * volume) >> 15));
}

void ax_output(uint32_t surround, uint32_t stereo) {
    ax_bus_store(kMainS, surround);
    if (!ax_mapped(stereo, kAxFrame * 4)) return;
    uint16_t frames[2 * kAxFrame];
    for (int i = 0; i < kAxFrame; ++i) {
        frames[2 * i] = be16(static_cast<uint16_t>(ax_saturate(g_ax_mix[kMainR][i])));
        frames[2 * i + 1] = be16(static_cast<uint16_t>(ax_saturate(g_ax_mix[kMainL][i])));
    }
    std::memcpy(g_mem + stereo, frames, sizeof frames);
}

void ax_compressor(uint16_t threshold, uint16_t hold, uint32_t gain_table) {
    bool over = false;
    for (int i = 0; i < kAxFrame && !over; ++i) {
        // Magnitudes are unsigned so that negating -2^31 gives 0x80000000 instead of overflowing.
        const uint32_t left = g_ax_mix[kMainL][i], right = g_ax_mix[kMainR][i];
        const uint32_t mag_l = g_ax_mix[kMainL][i] < 0 ? 0u - left : left;
        const uint32_t mag_r = g_ax_mix[kMainR][i] < 0 ? 0u - right : right;
        over = mag_l > threshold || mag_r > threshold;
    }
    uint32_t row;
    if (over) {
        // With hold 5, a loud frame from position 0 takes row 0 and another takes row 5; quiet
        // frames then take rows 15 down to 11, after which the position is 0 and the buses are
        // left alone.
        row = g_ax_compressor_pos;
        g_ax_compressor_pos = hold;
    } else if (g_ax_compressor_pos == 0) {
        return;
    } else {
        row = --g_ax_compressor_pos + kCompressorRowOffset;
    }
    const uint32_t gains = gain_table + row * kGainRow;
    if (!ax_mapped(gains, kGainRow)) return;
    for (int i = 0; i < kAxFrame; ++i) {
        const int64_t gain = guest_r16(gains + 2 * i);
        for (int bus : {kMainL, kMainR}) g_ax_mix[bus][i] = wrap((g_ax_mix[bus][i] * gain) >> 15);
    }
}

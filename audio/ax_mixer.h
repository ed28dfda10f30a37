// State and helpers the AX mixer's files share: the mixing buses, the frame
// count, and guarded access to the guest buffers the command lists name.
#pragma once

#include <cstdint>

constexpr int kAxBuses = 12;        // the Wii's twelve; the GameCube uses 0..8
constexpr int kAxFrame = 160;       // GameCube samples per frame (5 ms at 32 kHz)
constexpr int kAxSubFrame = 32;     // samples between PB parameter updates
constexpr uint32_t kAxBlock = 0x280;  // one bus block: 160 big-endian 32-bit samples

// Bus buffers in GameCube order: main L/R/S, aux A L/R/S, aux B L/R/S.
enum AxBus { kMainL, kMainR, kMainS, kAuxAL, kAuxAR, kAuxAS, kAuxBL, kAuxBR, kAuxBS };

extern int32_t g_ax_mix[kAxBuses][kAxFrame];
extern uint64_t g_ax_frame;             // command lists that reached their end command
extern uint16_t g_ax_compressor_pos;

// Guest address of a (high, low) parameter pair: 0x80000000 + ((high & 0x1FFF) << 16 | low).
inline uint32_t ax_address(uint16_t high, uint16_t low) {
    return 0x80000000u + ((uint32_t{high} & 0x1FFF) << 16 | low);
}

// True when [address, address + length) is guest memory; otherwise logs the
// first such address once, so a stray pointer in a list cannot fault the host.
bool ax_mapped(uint32_t address, uint32_t length);

inline int16_t ax_saturate(int64_t v) {
    return static_cast<int16_t>(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
}

// The same, for a loop-carried chain (a decoder's or a filter's last output)
// where sound seldom clips: a predicted branch keeps the compare off the
// chain, where conditional moves would add their latency to every step. The
// clipping side is a call so that the compiler keeps the branch.
[[gnu::cold, gnu::noinline]] int16_t ax_saturate_clipped(int64_t v);
inline int16_t ax_saturate_chained(int64_t v) {
    if (__builtin_expect(static_cast<uint64_t>(v + 32768) > 0xFFFF, 0)) return ax_saturate_clipped(v);
    return static_cast<int16_t>(v);
}

// The most PBs one command list processes, over all its voice commands: a
// frame's worth of voices. A list asking for more is damaged, and every voice
// costs real time under the hardware lock.
constexpr int kAxMostVoices = 1024;

// Processes the GameCube PB list starting at `head` into the buses, at most
// `most` PBs of it; returns how many it processed.
int ax_gc_voices(uint32_t head, int most);

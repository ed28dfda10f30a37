// The garden's best score on the memory card. Two save slots take turns, so
// a save that fails half-way (the card pulled, the power gone) leaves the one
// before it intact; each slot carries a magic, a sequence number and a
// checksum, and loading takes the newest slot that checks out.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "runtime/ppc_interface.h"

namespace sample {

// Save slot record (one card page), big-endian.
namespace save_slot {
constexpr uint32_t kMagic = 0x00;     // kSaveSlotMagic
constexpr uint32_t kSequence = 0x04;  // one more than the slot it replaced
constexpr uint32_t kBestScore = 0x08;
constexpr uint32_t kChecksum = 0x0C;  // save_checksum of the words before it
constexpr uint32_t kSize = 0x10;
}  // namespace save_slot

constexpr uint32_t kSaveSlotMagic = 0x4B475331;               // "KGS1"
constexpr uint32_t kSaveSlotOffsets[2] = {0xC000, 0xE000};   // the card's blocks 6 and 7

// The checksum the slot's last word holds: FNV-1a over its first 12 bytes.
inline uint32_t save_checksum(uint32_t magic, uint32_t sequence, uint32_t score) {
    uint32_t h = 2166136261u;
    for (uint32_t word : {magic, sequence, score})
        for (int shift = 24; shift >= 0; shift -= 8) h = (h ^ ((word >> shift) & 0xFF)) * 16777619u;
    return h;
}

}  // namespace sample

// The best score saved on the card in slot A; 0 when there is no card or no
// save. Prints what it found.
uint32_t load_best_score(PPCContext& ctx);

// Saves `score` as the best score, into the slot not holding the newest save,
// and reads it back. Prints whether it worked.
void store_best_score(PPCContext& ctx, uint32_t score);

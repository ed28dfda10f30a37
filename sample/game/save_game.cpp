/*
 * Keeps the best score on the memory card as a small record in one of two slots. Loading and
 * storing both begin by reading the two slots and letting newest choose between them; storing then
 * writes the other slot and reads it back. Every card transfer goes through the one page at
 * kSaveBuffer, so a record has to be copied out into a Slot before the next transfer.
 */
#include "sample/game/save_game.h"

#include <cstdio>

#include "sample/game/console_line.h"
#include "sample/game/sys_layout.h"
#include "sample/toolkit/guest_card.h"
#include "sample/toolkit/guest_memory.h"

using namespace guest;
using namespace sample;

namespace {

struct Slot {
    bool valid = false;
    uint32_t sequence = 0, score = 0;
};

Slot read_slot(PPCContext& ctx, uint32_t index) {
    using namespace save_slot;
    card::read(ctx, kSaveSlotOffsets[index], kSaveBuffer, card::kPageSize);
    Slot slot;
    const uint32_t magic = r32(kSaveBuffer + kMagic);
    slot.sequence = r32(kSaveBuffer + kSequence);
    slot.score = r32(kSaveBuffer + kBestScore);
    // A page filled with one repeated byte fails on the magic, and a damaged field fails on the
    // checksum.
    slot.valid = magic == kSaveSlotMagic && r32(kSaveBuffer + kChecksum) == save_checksum(magic, slot.sequence, slot.score);
    return slot;
}

// The index of the newest valid slot, or -1.
int newest(const Slot (&slots)[2]) {
    if (!slots[0].valid) return slots[1].valid ? 1 : -1;
    if (!slots[1].valid) return 0;
    // The signed difference keeps the order right when the sequence wraps: with 0xFFFFFFFF in slot
    // 0 and 0 in slot 1 it is 1, so slot 1 is newer.
    return static_cast<int32_t>(slots[1].sequence - slots[0].sequence) > 0 ? 1 : 0;
}

}  // namespace

uint32_t load_best_score(PPCContext& ctx) {
    if (!card::present()) {
        console_line(ctx, "Tandemry Kip 2 sample: no memory card, no best score\n");
        return 0;
    }
    const Slot slots[2] = {read_slot(ctx, 0), read_slot(ctx, 1)};
    const int best = newest(slots);
    if (best < 0) {
        console_line(ctx, "Tandemry Kip 2 sample: no best score on the memory card yet\n");
        return 0;
    }
    char line[96];
    snprintf(line, sizeof line, "Tandemry Kip 2 sample: best score on the memory card: %u\n", slots[best].score);
    console_line(ctx, line);
    return slots[best].score;
}

// The caller decides that the score is the best one; nothing here compares it with the saved
// score.
void store_best_score(PPCContext& ctx, uint32_t score) {
    using namespace save_slot;
    if (!card::present()) return console_line(ctx, "Tandemry Kip 2 sample: no memory card, the score is not saved\n");
    const Slot slots[2] = {read_slot(ctx, 0), read_slot(ctx, 1)};
    const int current = newest(slots);
    // With no valid slot, current is -1 and the first save goes to slot 0 with sequence 1.
    const uint32_t target = current == 0 ? 1 : 0;
    const uint32_t sequence = current < 0 ? 1 : slots[current].sequence + 1;

    // Filled only after both slots are read, since read_slot uses the same buffer; zeroing clears
    // what it left beyond the record.
    for (uint32_t i = 0; i < card::kPageSize; i += 4) w32(kSaveBuffer + i, 0);
    w32(kSaveBuffer + kMagic, kSaveSlotMagic);
    w32(kSaveBuffer + kSequence, sequence);
    w32(kSaveBuffer + kBestScore, score);
    w32(kSaveBuffer + kChecksum, save_checksum(kSaveSlotMagic, sequence, score));
    card::erase_sector(ctx, kSaveSlotOffsets[target]);
    card::program_page(ctx, kSaveSlotOffsets[target], kSaveBuffer);

    const Slot written = read_slot(ctx, target);
    char line[96];
    // The sequence and score are compared too, because an older record left in this slot would
    // still match its own checksum.
    if (written.valid && written.sequence == sequence && written.score == score) {
        snprintf(line, sizeof line, "Tandemry Kip 2 sample: best score %u saved to the memory card\n", score);
    } else {
        snprintf(line, sizeof line, "Tandemry Kip 2 sample: the memory card did not take the save; the last one is kept\n");
    }
    console_line(ctx, line);
}

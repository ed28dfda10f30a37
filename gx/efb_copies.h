// EFB copies as the front end keeps them: what each copy would have written
// to memory, so texture lookups can use the renderer's copy, and CPU reads
// of EFB pixels served from one read-back per stretch of rendering.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "platform/lock_rank.h"
#include "platform/write_watch.h"

struct CopyEntry {
    uint64_t size;
    uint64_t hash;  // of the destination bytes as the copy left them
    uint32_t format, width, height;
    WriteWatchMark unwritten_since = 0;  // while no page is written after it, the hash need not be taken
};

// The EFB copies' part of the front end's state. The copy table is changed
// under the hardware lock (g_hw); the read-back that serves peeks under
// peek_mx, which is never held while a peek waits.
struct GxEfbCopies {
    std::unordered_map<uint32_t, CopyEntry> copies;
    RankedPlainMutex peek_mx{LockRank::kEfbPeek, "EFB peek"};
    std::vector<uint32_t> efb_argb, efb_z;
    int64_t efb_at = -1;  // rec_total at the last read-back
};

// BP 0x52 after its record: counts the copy, records a frame or enters a
// texture copy into the table.
void copy_execute(uint32_t value);

// The hook for guest reads of the EFB window.
uint32_t gx_efb_peek(uint32_t address, int size);

// Remembers what guest memory holds at the copy's destination: its hash, and
// a write watch on its pages, so that in the common case (nothing written
// there since) the check below takes no hash.
void copy_remember_destination(CopyEntry& entry, uint32_t address);

// True when the copy's destination still holds what was remembered; the CPU
// has not overwritten it since.
bool copy_destination_unchanged(CopyEntry& entry, uint32_t address);

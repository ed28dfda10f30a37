// EFB copies as the front end keeps them: what each copy would have written
// to memory, so texture lookups can use the renderer's copy, and CPU reads
// of EFB pixels served from one read-back per stretch of rendering.
#pragma once

#include <cstdint>

struct CopyEntry;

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

// The guest's memory-card driver on the external bus, written as translated
// guest code is: reads, sector erases and page programs of the card in slot A.
#pragma once

#include <cstdint>

#include "runtime/ppc_interface.h"

namespace guest::card {

constexpr uint32_t kExiStatus = 0xCC006800;  // channel 0
constexpr uint32_t kExiDmaAddress = 0xCC006804;
constexpr uint32_t kExiDmaLength = 0xCC006808;
constexpr uint32_t kExiControl = 0xCC00680C;
constexpr uint32_t kExiData = 0xCC006810;
constexpr uint32_t kSectorSize = 0x2000;
constexpr uint32_t kPageSize = 0x80;

// True when a card answers in slot A.
bool present();

// Reads `length` bytes (a multiple of 32) at card offset `offset` into guest
// memory at `destination` (32-byte aligned).
void read(PPCContext& ctx, uint32_t offset, uint32_t destination, uint32_t length);

// Erases the 8 KiB sector holding `offset` and waits until the card is ready.
void erase_sector(PPCContext& ctx, uint32_t offset);

// Programs one 128-byte page from guest memory at `source` and waits.
void program_page(PPCContext& ctx, uint32_t offset, uint32_t source);

}  // namespace guest::card

// The guest's memory-card driver on the external bus, written as translated
// guest code is: reads, sector erases and page programs of the card in slot A.
#pragma once

#include <cstdint>

#include "hw/exi_registers.h"
#include "hw/memory_card_commands.h"
#include "hw/registers.h"
#include "runtime/ppc_interface.h"

namespace guest::card {

// Channel 0's registers, through the addresses games use.
constexpr uint32_t kExiStatus = gamecube_alias(kExternalBusBase + exireg::kStatus);
constexpr uint32_t kExiDmaAddress = gamecube_alias(kExternalBusBase + exireg::kDmaAddress);
constexpr uint32_t kExiDmaLength = gamecube_alias(kExternalBusBase + exireg::kDmaLength);
constexpr uint32_t kExiControl = gamecube_alias(kExternalBusBase + exireg::kControl);
constexpr uint32_t kExiData = gamecube_alias(kExternalBusBase + exireg::kData);

// The card's geometry.
using cardcmd::kPageSize;
using cardcmd::kSectorSize;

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

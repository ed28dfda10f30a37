/*
 * Runs card commands as blocking transfers on the external bus. Each operation selects the card,
 * shifts out a command with its address, moves any data by DMA and deselects, which ends the
 * command. Erasing and programming then poll the card's status until it is ready, so the next
 * operation can follow directly.
 */
#include "sample/toolkit/guest_card.h"

#include "sample/toolkit/guest_memory.h"

namespace guest::card {
namespace {

using exireg::kDevicePresent;
constexpr uint32_t kSelectCard = exireg::kSelectDevice0;

void select() { w32(kExiStatus, kSelectCard); }
void deselect() { w32(kExiStatus, 0); }

void wait_transfer(PPCContext& ctx) {
    while (r32(kExiControl) & exireg::kStart) ppc_idle(ctx);
}

uint32_t direction(bool write) {
    return (write ? exireg::kDirectionWrite : exireg::kDirectionRead) << exireg::kDirectionShift;
}

// Shifts up to four bytes out, most significant first; returns what came back.
uint32_t immediate(PPCContext& ctx, uint32_t data, uint32_t bytes, bool write) {
    w32(kExiData, data);
    // The length field holds the count less one. Data sits at the top of the register, so single
    // bytes are shifted by 24 on the way out and back.
    w32(kExiControl, exireg::kStart | direction(write) | (bytes - 1) << exireg::kLengthShift);
    wait_transfer(ctx);
    return r32(kExiData);
}

// The command byte and the four address bytes the card expects.
void command(PPCContext& ctx, uint8_t code, uint32_t offset) {
    immediate(ctx, cardcmd::address_bytes(code, offset), 4, true);
    // The offset's low seven bits, its place within a 128-byte page, go out as a fifth byte.
    immediate(ctx, (offset & 0x7F) << 24, 1, true);
}

void dma(PPCContext& ctx, uint32_t address, uint32_t length, bool write) {
    w32(kExiDmaAddress, address & 0x01FFFFFF);
    w32(kExiDmaLength, length);
    w32(kExiControl, exireg::kStart | exireg::kDma | direction(write));
    wait_transfer(ctx);
}

// Each poll is a command of its own with its own select and deselect, so callers must deselect
// first. Ready must be set and busy clear.
void wait_ready(PPCContext& ctx) {
    for (;;) {
        select();
        immediate(ctx, uint32_t{cardcmd::kReadStatus} << 24, 1, true);
        const uint32_t status = immediate(ctx, 0, 1, false) >> 24;
        deselect();
        if ((status & (cardcmd::kBusy | cardcmd::kReady)) == cardcmd::kReady) return;
        ppc_idle(ctx);
    }
}

}  // namespace

bool present() { return r32(kExiStatus) & kDevicePresent; }

void read(PPCContext& ctx, uint32_t offset, uint32_t destination, uint32_t length) {
    select();
    command(ctx, cardcmd::kRead, offset);
    immediate(ctx, 0, 4, true);  // four dummy bytes before the data
    dma(ctx, destination, length, false);
    deselect();
}

void erase_sector(PPCContext& ctx, uint32_t offset) {
    select();
    // The command and the first two address bytes name the sector.
    immediate(ctx, cardcmd::address_bytes(cardcmd::kEraseSector, offset), 3, true);
    deselect();
    wait_ready(ctx);
}

void program_page(PPCContext& ctx, uint32_t offset, uint32_t source) {
    select();
    command(ctx, cardcmd::kProgramPage, offset);
    dma(ctx, source, kPageSize, true);
    deselect();
    wait_ready(ctx);
}

}  // namespace guest::card

// The external bus (memory card, boot ROM, clock, SRAM), as the bus reaches it.
#pragma once

#include <cstdint>

// Registers by offset within 0xCD006800-0xCD00683F; the caller holds g_hw.
uint32_t exi_read(uint32_t offset);
void exi_write(uint32_t offset, uint32_t value);

// True when a channel's interrupt is asserted with its mask (after folding
// in the memory card's pending work).
bool exi_interrupt_asserted();

// The memory card's timed work (DMA completion, device interrupt); returns
// when it next needs to run.
int64_t card_tick();

// The byte a device shifts back for `out`.
uint8_t exi_byte(int channel, int device, uint8_t out);

// Resets the SRAM to its defaults (start-up).
void exi_init();

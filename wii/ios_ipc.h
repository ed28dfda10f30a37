// The Wii's inter-processor interface, as the bus reaches it.
#pragma once

#include <cstdint>

// The caller holds g_hw.
uint32_t ios_ipc_read(uint32_t index);
void ios_ipc_write(uint32_t index, uint32_t value);
uint32_t ios_irq_flags();
uint32_t ios_irq_mask();
void ios_irq_flag_clear(uint32_t value);
void ios_irq_mask_write(uint32_t value);

// Delivers finished replies; returns when it next needs to run (steady-clock ns).
int64_t ios_tick();

// A guest thread idles with interrupts on.
void ios_idle();

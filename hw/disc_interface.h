// The disc interface of GameCube discs.
#pragma once

#include <cstdint>

// Ten 32-bit registers by offset within 0xCD006000-0xCD00603F; the caller holds g_hw.
uint32_t di_read(uint32_t offset);
void di_write(uint32_t offset, uint32_t value);

// Completes a finished command; returns the steady-clock time (ns) at which
// it next needs to run.
int64_t di_tick();

// True when the drive's transfer-complete, error, break or cover interrupt is asserted.
bool di_interrupt_asserted();

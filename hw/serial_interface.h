// The serial interface and the GameCube pads behind it.
#pragma once

#include <cstdint>

// Registers by offset within 0xCD006400-0xCD0064FF; the caller holds g_hw.
// Reads of the modelled registers give the 32-bit value whatever the size.
uint32_t si_read(uint32_t offset, int size);
void si_write(uint32_t offset, uint32_t value, int size);

// Automatic polling at a retrace; true when a serial interrupt is asserted.
bool si_retrace_poll();

// True when a serial interrupt condition is asserted.
bool si_interrupt_asserted();

// The two words of a pad report for `channel`.
void si_pad_state(int channel, uint32_t& high, uint32_t& low);

// The processor interface's interrupt cause and mask registers.
#pragma once

#include <cstdint>

// The cause register, computed from every block's state; the caller holds g_hw.
uint32_t pi_cause();

uint32_t pi_mask_read();
void pi_mask_write(uint32_t value);

constexpr uint32_t kCauseResetSwitch = 0x10000;  // always set: the switch is never pressed

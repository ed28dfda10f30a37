// The processor interface's interrupt cause and mask registers.
#pragma once

#include <cstdint>

#include "hw/registers.h"

// The cause register, computed from every block's state; the caller holds
// g_hw (checked in lock-rank builds).
uint32_t pi_cause();

uint32_t pi_mask_read();
void pi_mask_write(uint32_t value);

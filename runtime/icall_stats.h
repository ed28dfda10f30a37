// Optional statistics of guest indirect-call targets ("PELLAM_ICALLS").
#pragma once

#include <cstdint>

// Counts one call of `address` and prints the five-second report when due.
// Costs one test of a once-initialised pointer when the statistics are off.
void icall_count(uint32_t address);

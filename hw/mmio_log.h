// The optional log of hardware register accesses (--mmio-log).
#pragma once

#include <cstdint>

// Logs the first access of each kind: direction 'R' or 'W', address as the
// caller gave it, size 1, 2 or 4, and the value read or written.
void log_access(char direction, uint32_t address, int size, uint32_t value);

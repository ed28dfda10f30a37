// The optional log of hardware register accesses (--mmio-log).
#pragma once

#include <atomic>
#include <cstdint>

extern std::atomic<bool> g_mmio_log;

void log_access_slow(char direction, uint32_t address, int size, uint32_t value);

// Logs the first access of each kind: direction 'R' or 'W', address as the
// caller gave it, size 1, 2 or 4, and the value read or written.
inline void log_access(char direction, uint32_t address, int size, uint32_t value) {
    if (g_mmio_log.load(std::memory_order_relaxed)) log_access_slow(direction, address, size, value);
}

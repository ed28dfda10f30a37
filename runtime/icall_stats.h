// Optional statistics of guest indirect-call targets ("PELLAM_ICALLS").
#pragma once

#include <atomic>
#include <cstdint>

// 0 until the first indirect call reads the variable, then 1 (off) or 2 (on).
extern std::atomic<uint8_t> g_icall_state;

void icall_count_slow(uint32_t address);

// Counts one call of `address` and prints the five-second report when due.
// Costs one test of a byte when the statistics are off.
inline void icall_count(uint32_t address) {
    if (g_icall_state.load(std::memory_order_relaxed) != 1) icall_count_slow(address);
}

// Guest memory as the graphics front end reads it on its own: physical
// addresses, checked against the console's RAM, read through the cached view.
#pragma once

#include <cstdint>

#include "runtime/guest_memory.h"
#include "runtime/ppc_interface.h"

// True when [address, address + length) (physical) lies inside MEM1 or MEM2.
inline bool gx_in_ram(uint64_t address, uint64_t length) {
    const uint64_t end = address + length;
    return end <= 0x01800000u || (address >= 0x10000000u && end <= 0x14000000u);
}

// The host bytes at a physical address; callers check gx_in_ram first.
inline uint8_t* gx_ram(uint32_t address) { return g_mem + (0x80000000u | address); }

// A guest address (any view, cached or uncached) as a physical one.
inline uint32_t gx_physical(uint32_t address) { return address & 0x1FFFFFFFu; }

// Host bytes of `length` bytes of a vertex or XF array element at `address`
// (array base + index x stride), or null when they leave guest RAM. Arrays
// are read at address | 0x80000000, the uncached view moved to the cached one.
inline const uint8_t* gx_array_ram(uint64_t address, uint32_t length) {
    if (address > 0xFFFFFFFFu) return nullptr;
    const uint32_t physical = mem_cached_view(uint32_t(address) | 0x80000000u) - 0x80000000u;
    return gx_in_ram(physical, length) ? gx_ram(physical) : nullptr;
}

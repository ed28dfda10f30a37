// Guest memory as the graphics front end reads it on its own: physical
// addresses, checked against the console's RAM, read through the cached view.
#pragma once

#include <cstdint>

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

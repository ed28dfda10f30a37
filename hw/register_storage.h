// Plain storage for the registers nobody models, as the guest sees them:
// big-endian, byte for byte. Addresses are 0xCC00xxxx or 0xCD00xxxx after
// aliasing; the two 64 KiB pages are kept apart.
#pragma once

#include <cstdint>

uint32_t hw_storage_read(uint32_t address, int size);
void hw_storage_write(uint32_t address, uint32_t value, int size);

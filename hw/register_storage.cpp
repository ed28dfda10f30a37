/*
 * Keeps unmodelled registers as bytes in guest order, so an access of one width can be read back
 * at another.
 */
#include "hw/register_storage.h"

#include <cstring>

namespace {

// Two 64 KiB pages: 0xCC00xxxx, then 0xCD00xxxx (bit 24 set).
uint8_t g_regs[0x20000];

uint32_t index_of(uint32_t address, int byte) {
    const uint32_t page = (address >> 24) & 1 ? 0x10000 : 0;
    return page + ((address + byte) & 0xFFFF);  // stays inside its page
}

}  // namespace

uint32_t hw_storage_read(uint32_t address, int size) {
    // The last three offsets of a page wrap to its start, so they need the byte loop.
    if (size == 4 && (address & 0xFFFF) <= 0xFFFC) {
        uint32_t word;
        memcpy(&word, &g_regs[index_of(address, 0)], 4);
        return __builtin_bswap32(word);
    }
    uint32_t value = 0;
    for (int i = 0; i < size; ++i) value = value << 8 | g_regs[index_of(address, i)];
    return value;
}

void hw_storage_write(uint32_t address, uint32_t value, int size) {
    // Most significant byte first: 0x1234 stores 0x12, then 0x34.
    for (int i = 0; i < size; ++i) g_regs[index_of(address, i)] = static_cast<uint8_t>(value >> (8 * (size - 1 - i)));
}

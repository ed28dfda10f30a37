/*
 * Finds a file by name in the disc's table and reads it whole into guest memory.
 */
#include "sample/game/disc_file.h"

#include <cstring>

#include "sample/toolkit/guest_hw.h"
#include "sample/toolkit/guest_memory.h"

uint32_t read_disc_file(PPCContext& ctx, uint32_t name_buffer, const char* name, uint32_t destination,
                        uint32_t capacity) {
    // Leaves the 32nd byte of the name buffer for the terminator.
    const size_t length = std::min<size_t>(strlen(name), 31);
    for (size_t i = 0; i < length; ++i) guest::w8(name_buffer + static_cast<uint32_t>(i), static_cast<uint8_t>(name[i]));
    guest::w8(name_buffer + static_cast<uint32_t>(length), 0);
    uint32_t offset = 0, size = 0;
    // The rounded size must fit: 33 bytes need 64.
    if (!guest::hw::find_file(name_buffer, offset, size) || size == 0 || ((size + 31) & ~31u) > capacity) return 0;
    guest::hw::disc_read(ctx, offset, size, destination);
    return size;
}

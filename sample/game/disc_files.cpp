/*
 * Reads a whole file, passing its name to the table search through kLineBuffer.
 */
#include "sample/game/disc_files.h"

#include <cstring>

#include "sample/game/sample_layout.h"
#include "sample/toolkit/guest_hw.h"
#include "sample/toolkit/guest_memory.h"

namespace sample {

uint32_t read_disc_file(PPCContext& ctx, const char* name, uint32_t destination, uint32_t max) {
    // The name as a guest string, for the file-system table's lookup.
    const size_t length = strlen(name);
    // Runs to i == length so that the terminating zero is copied too.
    for (size_t i = 0; i <= length; ++i) guest::w8(kLineBuffer + static_cast<uint32_t>(i), static_cast<uint8_t>(name[i]));
    uint32_t offset = 0, size = 0;
    // The size rounded up to 32 must fit: 100 bytes need a max of 128.
    if (!guest::hw::find_file(kLineBuffer, offset, size) || size == 0 || ((size + 31) & ~31u) > max) return 0;
    guest::hw::disc_read(ctx, offset, size, destination);
    return size;
}

}  // namespace sample

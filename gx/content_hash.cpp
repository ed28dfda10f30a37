/*
 * Hashes a byte range in one pass, seeded with its length, keeping no state.
 */
#include "gx/content_hash.h"

#include <bit>
#include <cstring>

uint64_t gx_content_hash(const uint8_t* bytes, size_t length) {
    uint64_t h = length ^ 0x9e3779b97f4a7c15ull;
    size_t i = 0;
    for (; i + 8 <= length; i += 8) {
        uint64_t word;
        std::memcpy(&word, bytes + i, 8);
        // Words count as little-endian, so hosts of either byte order get the same hash.
        if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
        h ^= word;
        h *= 0xff51afd7ed558ccdull;
        h ^= h >> 29;
    }
    for (; i < length; ++i) {
        h ^= bytes[i];
        h *= 0x100000001b3ull;  // FNV-1a
    }
    return h;
}

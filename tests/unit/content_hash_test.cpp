// The content hash: whole little-endian words through the multiply-xorshift
// chain, the tail bytes through FNV-1a steps, seeded with the length. The
// expected values were computed separately from the formula.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "gx/content_hash.h"

namespace {

std::vector<uint8_t> pattern(size_t length, size_t offset = 0) {
    std::vector<uint8_t> bytes(offset + length);
    for (size_t i = 0; i < length; ++i) bytes[offset + i] = static_cast<uint8_t>(i * 37 + 1);
    return bytes;
}

TEST(ContentHash, MatchesTheFormulaAroundTheWordBoundary) {
    const struct {
        size_t length;
        uint64_t hash;
    } cases[] = {
        {0, 0x9e3779b97f4a7c15ull},  {1, 0x22bfeb334b90d7afull},  {7, 0x3ab58891d54366d2ull},
        {8, 0xdc3d6fd979430690ull},  {9, 0x9b2b865b20588c44ull},  {16, 0x2edfe90c4c858c02ull},
        {17, 0xec83ee5a2696f9a6ull},
    };
    for (const auto& c : cases) {
        const std::vector<uint8_t> bytes = pattern(c.length);
        EXPECT_EQ(gx_content_hash(bytes.data(), c.length), c.hash) << "length " << c.length;
        // Guest ranges need not be aligned on the host.
        const std::vector<uint8_t> shifted = pattern(c.length, 3);
        EXPECT_EQ(gx_content_hash(shifted.data() + 3, c.length), c.hash) << "length " << c.length << " unaligned";
    }
}

}  // namespace

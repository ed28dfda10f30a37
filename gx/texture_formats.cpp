// Texture sizes and decoding to RGBA8. Texels are stored in blocks (tiles),
// blocks left to right then top to bottom, texels within a block row by row.
// A block wholly inside the image is decoded straight into the output; one
// that overhangs the right or bottom edge is decoded into a scratch tile whose
// visible part is then copied, so nothing is written outside the image and
// exactly gxtex_size bytes of source are read.
#include "gx/texture_formats.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

namespace {

// Output texels are handled as 32-bit words holding R, G, B, A in memory order.
static_assert(std::endian::native == std::endian::little, "texels are packed for a little-endian host");

constexpr uint32_t rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a) { return r | g << 8 | b << 16 | a << 24; }

inline void put(uint8_t* out, uint32_t texel) { std::memcpy(out, &texel, 4); }
inline uint32_t be16(const uint8_t* p) { return uint32_t{p[0]} << 8 | p[1]; }

struct BlockShape {
    int width, height, bytes;
};

BlockShape block_shape(unsigned format) {
    static constexpr uint8_t widths[15] = {8, 8, 8, 4, 4, 4, 4, 4, 8, 8, 4, 4, 4, 4, 8};
    static constexpr uint8_t heights[15] = {8, 4, 4, 4, 4, 4, 4, 4, 8, 4, 4, 4, 4, 4, 8};
    if (format > 14) return {4, 4, 32};
    return {widths[format], heights[format], format == 6 ? 64 : 32};
}

// Channel expansions by bit replication.
constexpr uint32_t expand3(uint32_t v) { return v << 5 | v << 2 | v >> 1; }
constexpr uint32_t expand5(uint32_t v) { return v << 3 | v >> 2; }
constexpr uint32_t expand6(uint32_t v) { return v << 2 | v >> 4; }

// IA8: alpha in the first (high) byte, intensity in the second.
inline uint32_t from_ia8(uint32_t v) { return (v & 0xFF) * 0x010101u | (v >> 8) << 24; }

inline uint32_t from_rgb565(uint32_t v) {
    return rgba(expand5(v >> 11), expand6(v >> 5 & 63), expand5(v & 31), 255);
}

// RGB5A3: opaque RGB555 with the top bit set, else 3-bit alpha and RGB444.
inline uint32_t from_rgb5a3(uint32_t v) {
    if (v & 0x8000) return rgba(expand5(v >> 10 & 31), expand5(v >> 5 & 31), expand5(v & 31), 255);
    return rgba((v >> 8 & 15) * 17, (v >> 4 & 15) * 17, (v & 15) * 17, expand3(v >> 12 & 7));
}

// A 16-bit texel's expansion is the OR of a part that depends only on its
// high byte and a part that depends only on its low byte and top bit: no
// output bit mixes the two bytes. Two small tables thus replace the per-texel
// bit work (and the RGB5A3 branch).
struct HalfwordTable {
    uint32_t high[256];
    uint32_t low[2][256];  // by the top bit
    uint32_t operator()(uint32_t high_byte, uint32_t low_byte) const {
        return high[high_byte] | low[high_byte >> 7][low_byte];
    }
};

template <uint32_t (*Expand)(uint32_t)>
const HalfwordTable& halfword_table() {
    static const HalfwordTable table = [] {
        HalfwordTable t;
        for (uint32_t b = 0; b < 256; ++b) {
            t.high[b] = Expand(b << 8);
            t.low[0][b] = Expand(b);
            t.low[1][b] = Expand(0x8000 | b);
        }
        return t;
    }();
    return table;
}

const HalfwordTable& palette_table(unsigned palette_format) {
    if (palette_format == 0) return halfword_table<from_ia8>();
    if (palette_format == 1) return halfword_table<from_rgb565>();
    return halfword_table<from_rgb5a3>();
}

// Calls decode_block(block, out, stride) for every block; `out` is the
// block's top-left texel and `stride` the bytes from one texel row to the next.
template <int BW, int BH, int BlockBytes, typename DecodeBlock>
void decode_tiled(int width, int height, const uint8_t* source, uint8_t* rgba_out, DecodeBlock decode_block) {
    const size_t stride = size_t(width) * 4;
    uint8_t tile[BW * BH * 4];
    for (int y0 = 0; y0 < height; y0 += BH) {
        const int rows = std::min(BH, height - y0);
        for (int x0 = 0; x0 < width; x0 += BW, source += BlockBytes) {
            uint8_t* out = rgba_out + y0 * stride + size_t(x0) * 4;
            const int columns = std::min(BW, width - x0);
            if (rows == BH && columns == BW) {
                decode_block(source, out, stride);
                continue;
            }
            decode_block(source, tile, size_t{BW} * 4);
            for (int y = 0; y < rows; ++y) std::memcpy(out + y * stride, tile + y * BW * 4, size_t(columns) * 4);
        }
    }
}

// 8 x 8 blocks of 4-bit values, high nibble first (I4, C4).
template <typename Lookup>
void decode_nibbles(int width, int height, const uint8_t* source, uint8_t* out, const Lookup& lookup) {
    decode_tiled<8, 8, 32>(width, height, source, out, [&](const uint8_t* block, uint8_t* row, size_t stride) {
        for (int y = 0; y < 8; ++y, block += 4, row += stride)
            for (int i = 0; i < 4; ++i) {
                put(row + 8 * i, lookup(block[i] >> 4));
                put(row + 8 * i + 4, lookup(block[i] & 15));
            }
    });
}

// 8 x 4 blocks of bytes (I8, IA4, C8).
template <typename Lookup>
void decode_bytes(int width, int height, const uint8_t* source, uint8_t* out, const Lookup& lookup) {
    decode_tiled<8, 4, 32>(width, height, source, out, [&](const uint8_t* block, uint8_t* row, size_t stride) {
        for (int y = 0; y < 4; ++y, block += 8, row += stride)
            for (int x = 0; x < 8; ++x) put(row + 4 * x, lookup(block[x]));
    });
}

// 4 x 4 blocks of big-endian 16-bit values (IA8, RGB565, RGB5A3, C14X2);
// lookup(high byte, low byte).
template <typename Lookup>
void decode_halfwords(int width, int height, const uint8_t* source, uint8_t* out, const Lookup& lookup) {
    decode_tiled<4, 4, 32>(width, height, source, out, [&](const uint8_t* block, uint8_t* row, size_t stride) {
        for (int y = 0; y < 4; ++y, block += 8, row += stride)
            for (int x = 0; x < 4; ++x) put(row + 4 * x, lookup(block[2 * x], block[2 * x + 1]));
    });
}

// 4 x 4 blocks of 64 bytes: 16 (A, R) pairs, then 16 (G, B) pairs.
void decode_rgba8(int width, int height, const uint8_t* source, uint8_t* out) {
    decode_tiled<4, 4, 64>(width, height, source, out, [](const uint8_t* block, uint8_t* row, size_t stride) {
        for (int y = 0; y < 4; ++y, block += 8, row += stride)
            for (int x = 0; x < 4; ++x) {
                const uint8_t* ar = block + 2 * x;
                put(row + 4 * x, rgba(ar[1], ar[32], ar[33], ar[0]));
            }
    });
}

// The four colours of a CMPR sub-block from its two RGB565 end points.
void cmpr_colours(const uint8_t* sub, uint32_t colours[4]) {
    const uint32_t c0 = be16(sub), c1 = be16(sub + 2);
    const uint32_t r0 = expand5(c0 >> 11), g0 = expand6(c0 >> 5 & 63), b0 = expand5(c0 & 31);
    const uint32_t r1 = expand5(c1 >> 11), g1 = expand6(c1 >> 5 & 63), b1 = expand5(c1 & 31);
    colours[0] = rgba(r0, g0, b0, 255);
    colours[1] = rgba(r1, g1, b1, 255);
    if (c0 > c1) {
        colours[2] = rgba((5 * r0 + 3 * r1) >> 3, (5 * g0 + 3 * g1) >> 3, (5 * b0 + 3 * b1) >> 3, 255);
        colours[3] = rgba((3 * r0 + 5 * r1) >> 3, (3 * g0 + 5 * g1) >> 3, (3 * b0 + 5 * b1) >> 3, 255);
    } else {
        colours[2] = rgba((r0 + r1) >> 1, (g0 + g1) >> 1, (b0 + b1) >> 1, 255);
        colours[3] = colours[2] & 0x00FFFFFFu;
    }
}

// 8 x 8 blocks of four 4 x 4 sub-blocks (top-left, top-right, bottom-left,
// bottom-right), each two colours and 16 two-bit indices, rows of four.
void decode_cmpr(int width, int height, const uint8_t* source, uint8_t* out) {
    decode_tiled<8, 8, 32>(width, height, source, out, [](const uint8_t* block, uint8_t* corner, size_t stride) {
        for (int s = 0; s < 4; ++s) {
            const uint8_t* sub = block + 8 * s;
            uint32_t colours[4];
            cmpr_colours(sub, colours);
            uint8_t* row = corner + (s & 1) * 16 + (s >> 1) * 4 * stride;
            for (int y = 0; y < 4; ++y, row += stride) {
                const uint32_t bits = sub[4 + y];
                put(row, colours[bits >> 6]);
                put(row + 4, colours[bits >> 4 & 3]);
                put(row + 8, colours[bits >> 2 & 3]);
                put(row + 12, colours[bits & 3]);
            }
        }
    });
}

// The palette as RGBA8 texels, expanded once per decode.
std::vector<uint32_t> expand_palette(const uint8_t* palette, unsigned entries, unsigned palette_format) {
    const HalfwordTable& expand = palette_table(palette_format);
    std::vector<uint32_t> table(entries);
    for (unsigned i = 0; i < entries; ++i) table[i] = expand(palette[2 * i], palette[2 * i + 1]);
    return table;
}

}  // namespace

bool gxtex_known(unsigned format) { return format <= 6 || (format >= 8 && format <= 10) || format == 14; }

bool gxtex_is_ci(unsigned format) { return format >= 8 && format <= 10; }

unsigned gxtex_ci_entries(unsigned format) { return format == 8 ? 16 : format == 9 ? 256 : 16384; }

size_t gxtex_size(unsigned format, int width, int height) {
    if (width <= 0 || height <= 0) return 0;
    const BlockShape block = block_shape(format);
    const size_t across = (size_t(width) + block.width - 1) / block.width;
    const size_t down = (size_t(height) + block.height - 1) / block.height;
    return across * down * block.bytes;
}

void gxtex_decode(unsigned format, int width, int height, const uint8_t* source, uint8_t* rgba_out,
                  const uint8_t* palette, unsigned palette_format) {
    if (width <= 0 || height <= 0) return;
    std::vector<uint32_t> colours;
    if (gxtex_is_ci(format)) colours = expand_palette(palette, gxtex_ci_entries(format), palette_format);
    const uint32_t* pal = colours.data();
    switch (format) {
    case 0:  // I4
        decode_nibbles(width, height, source, rgba_out, [](uint32_t n) { return n * 0x11111111u; });
        break;
    case 1:  // I8
        decode_bytes(width, height, source, rgba_out, [](uint32_t v) { return v * 0x01010101u; });
        break;
    case 2:  // IA4: alpha in the high nibble
        decode_bytes(width, height, source, rgba_out,
                     [](uint32_t v) { return (v & 15) * 0x111111u | (v >> 4) * 0x11000000u; });
        break;
    case 3: decode_halfwords(width, height, source, rgba_out, halfword_table<from_ia8>()); break;
    case 4: decode_halfwords(width, height, source, rgba_out, halfword_table<from_rgb565>()); break;
    case 5: decode_halfwords(width, height, source, rgba_out, halfword_table<from_rgb5a3>()); break;
    case 6: decode_rgba8(width, height, source, rgba_out); break;
    case 8: decode_nibbles(width, height, source, rgba_out, [pal](uint32_t i) { return pal[i]; }); break;
    case 9: decode_bytes(width, height, source, rgba_out, [pal](uint32_t i) { return pal[i]; }); break;
    case 10:
        decode_halfwords(width, height, source, rgba_out,
                         [pal](uint32_t high, uint32_t low) { return pal[(high & 0x3F) << 8 | low]; });
        break;
    case 14: decode_cmpr(width, height, source, rgba_out); break;
    default: break;  // not decodable; callers check gxtex_known
    }
}

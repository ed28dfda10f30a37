// Encoding RGBA8 texels into the formats an EFB copy can write to memory, in
// the same block tiling the decoder reads. Texels of partial blocks beyond
// the image count as zero.
#include <cstring>

#include "gx/texture_formats.h"

namespace {

struct Texel {
    uint8_t r = 0, g = 0, b = 0, a = 0;
};

inline void put_be16(uint8_t* out, unsigned v) {
    out[0] = static_cast<uint8_t>(v >> 8);
    out[1] = static_cast<uint8_t>(v);
}

unsigned to_rgb565(Texel t) { return (t.r >> 3) << 11 | (t.g >> 2) << 5 | t.b >> 3; }

// Opaque enough texels take the RGB555 form, the others 3-bit alpha and RGB444.
unsigned to_rgb5a3(Texel t) {
    if (t.a < 224) return (t.a >> 5) << 12 | (t.r >> 4) << 8 | (t.g >> 4) << 4 | t.b >> 4;
    return 0x8000 | (t.r >> 3) << 10 | (t.g >> 3) << 5 | t.b >> 3;
}

}  // namespace

bool gxtex_encode(unsigned format, int width, int height, const uint8_t* rgba, uint8_t* out) {
    if (format > 6) return false;
    const int block_width = format <= 2 ? 8 : 4;
    const int block_height = format == 0 ? 8 : 4;
    const auto texel = [&](int x, int y) {
        Texel t;
        if (x < width && y < height) std::memcpy(&t, rgba + (size_t(y) * width + x) * 4, 4);
        return t;
    };
    for (int y0 = 0; y0 < height; y0 += block_height)
        for (int x0 = 0; x0 < width; x0 += block_width) {
            if (format == 6) {  // RGBA8: the 16 (A, R) pairs, then the 16 (G, B) pairs
                for (int i = 0; i < 16; ++i) {
                    const Texel t = texel(x0 + i % 4, y0 + i / 4);
                    out[2 * i] = t.a;
                    out[2 * i + 1] = t.r;
                    out[32 + 2 * i] = t.g;
                    out[33 + 2 * i] = t.b;
                }
                out += 64;
                continue;
            }
            for (int y = y0; y < y0 + block_height; ++y)
                for (int x = x0; x < x0 + block_width; ++x) {
                    const Texel t = texel(x, y);
                    switch (format) {
                    case 0:  // I4: two texels a byte, the first in the high nibble
                        if ((x & 1) == 0) *out = t.r & 0xF0;
                        else *out++ |= t.r >> 4;
                        break;
                    case 1: *out++ = t.r; break;
                    case 2: *out++ = static_cast<uint8_t>(t.r >> 4 | (t.a & 0xF0)); break;
                    case 3:
                        *out++ = t.a;
                        *out++ = t.r;
                        break;
                    case 4:
                        put_be16(out, to_rgb565(t));
                        out += 2;
                        break;
                    case 5:
                        put_be16(out, to_rgb5a3(t));
                        out += 2;
                        break;
                    }
                }
        }
    return true;
}

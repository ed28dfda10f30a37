/*
 * Paints the garden's pictures by arithmetic and writes them to guest memory in the tiled layout
 * the graphics chip reads. make_garden_textures first gives each picture a slot, size and format,
 * then hands each description to its painter. A painter walks the texels row by row, works out
 * colour or alpha as floats, packs them to 16 bits and stores them through put_texel16. Nothing
 * random is involved: hash depends only on its coordinates, so the pictures come out the same on
 * every run.
 */
#include "sample/game/garden_textures.h"

#include <algorithm>
#include <cmath>

#include "sample/game/graphics_layout.h"
#include "sample/toolkit/guest_memory.h"

namespace sample {
namespace {

using guest::gx::Texture;

// Stores a 16-bit texel of a 4 x 4-tiled format (RGB565, RGB5A3, IA8).
void put_texel16(const Texture& t, uint32_t x, uint32_t y, uint16_t value) {
    // Texels lie in 32-byte tiles, row by row inside each. In a picture 64 wide, texel (5, 6) is
    // in tile 1 * 16 + 1 = 17 at place 2 * 4 + 1 = 9, so byte 544 + 18 = 562.
    const uint32_t tiles_across = (t.width + 3u) / 4;
    const uint32_t tile = (y / 4) * tiles_across + x / 4;
    guest::w16(t.address + 32 * tile + 2 * ((y & 3) * 4 + (x & 3)), value);
}

uint16_t rgb565(float r, float g, float b) {
    // Adding 0.5 before the cast rounds to nearest; 0.5 in 5 bits gives 15.5 + 0.5 = 16.
    const auto q = [](float v, int bits) { return static_cast<uint16_t>(std::clamp(v, 0.0f, 1.0f) * ((1 << bits) - 1) + 0.5f); };
    return static_cast<uint16_t>(q(r, 5) << 11 | q(g, 6) << 5 | q(b, 5));
}

// Opaque RGB555, or fully clear.
uint16_t rgb5a3(float r, float g, float b, bool opaque) {
    // With the top bit clear the texel carries its own alpha, here 0, so the alpha test drops it.
    if (!opaque) return 0;
    const auto q = [](float v) { return static_cast<uint16_t>(std::clamp(v, 0.0f, 1.0f) * 31 + 0.5f); };
    return static_cast<uint16_t>(0x8000 | q(r) << 10 | q(g) << 5 | q(b));
}

uint16_t ia8(float intensity, float alpha) {
    const auto q = [](float v) { return static_cast<uint16_t>(std::clamp(v, 0.0f, 1.0f) * 255 + 0.5f); };
    return static_cast<uint16_t>(q(alpha) << 8 | q(intensity));
}

// Repeatable value noise in 0..1 with a period of `period` cells.
float hash(int x, int y) {
    // Unsigned arithmetic lets the products wrap without undefined behaviour.
    uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return static_cast<float>((h ^ (h >> 16)) & 0xFFFF) / 65535.0f;
}
float noise(float x, float y, int period) {
    const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
    const float fx = x - x0, fy = y - y0;
    // The double remainder brings negative cells into range too. With period 8, the right
    // neighbour of cell 7 is cell 0, which joins the picture's opposite edges.
    const auto at = [&](int i, int j) { return hash(((x0 + i) % period + period) % period, ((y0 + j) % period + period) % period); };
    // Smoothed weights flatten the slope at cell borders, which hides the grid.
    const float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    const float top = at(0, 0) + (at(1, 0) - at(0, 0)) * sx, bottom = at(0, 1) + (at(1, 1) - at(0, 1)) * sx;
    return top + (bottom - top) * sy;
}

// A 64 x 64 picture at 2 bytes a texel fills its 0x2000-byte slot exactly; a larger one would run
// into the next.
Texture slot(uint32_t n, uint16_t size, guest::gx::TexFormat format, uint8_t wrap) {
    return {.address = kTexturesBase + n * kTextureSlot, .width = size, .height = size, .format = format, .wrap = wrap};
}

void draw_grass(const Texture& t) {
    for (uint32_t y = 0; y < t.height; ++y)
        for (uint32_t x = 0; x < t.width; ++x) {
            // Period times cell size is the picture's width, 8 * 8 and 32 * 2, so the lawn repeats
            // without a seam.
            const float n = 0.6f * noise(x / 8.0f, y / 8.0f, 8) + 0.4f * noise(x / 2.0f, y / 2.0f, 32);
            const float blade = hash(static_cast<int>(x), static_cast<int>(y)) > 0.93f ? 0.12f : 0.0f;
            put_texel16(t, x, y, rgb565(0.25f + 0.15f * n + blade, 0.50f + 0.25f * n + blade, 0.16f + 0.08f * n));
        }
}

// Stone blocks with mortar lines, rows offset by half a block.
void draw_stone(const Texture& t) {
    for (uint32_t y = 0; y < t.height; ++y)
        for (uint32_t x = 0; x < t.width; ++x) {
            const uint32_t row = y / 16, bx = (x + (row & 1) * 16) % 32;
            const bool mortar = (y % 16) < 2 || bx < 2;
            const float n = noise(x / 4.0f, y / 4.0f, 16);
            // Stone never falls below 0.62 - 0.08 = 0.54, so mortar at 0.45 stays the darker. The
            // hash takes block numbers, giving one shade per block.
            const float v = mortar ? 0.45f : 0.62f + 0.22f * n - 0.08f * hash(static_cast<int>((x + (row & 1) * 16) / 32), static_cast<int>(row));
            put_texel16(t, x, y, rgb565(v * 1.02f, v * 0.97f, v * 0.9f));
        }
}

// Leaf blobs scattered over the picture; what lies between them is clear.
void draw_leaves(const Texture& t) {
    for (uint32_t y = 0; y < t.height; ++y)
        for (uint32_t x = 0; x < t.width; ++x) {
            const float dx = (x - 31.5f) / 32, dy = (y - 31.5f) / 32;
            const float n = noise(x / 5.0f, y / 5.0f, 13);
            const float edge = 1.0f - (dx * dx + dy * dy) * 1.1f;  // a rounded crown
            // Near the middle almost any noise passes; in the corners edge is about -1.1, which no
            // noise can outweigh, so they stay clear.
            const bool leaf = n * 0.9f + edge * 0.6f > 0.62f;
            const float shade = 0.6f + 0.5f * noise(x / 2.0f, y / 2.0f, 32) - 0.2f * dy;
            put_texel16(t, x, y, rgb5a3(0.3f * shade, 0.72f * shade, 0.26f * shade, leaf));
        }
}

// Pickets with pointed tops and two rails.
void draw_fence(const Texture& t) {
    for (uint32_t y = 0; y < t.height; ++y)
        for (uint32_t x = 0; x < t.width; ++x) {
            const uint32_t px = x % 16;
            // The px tests must come first, since the unsigned differences would wrap outside
            // 3..12. The top starts at y = 8 at the picket's sides and y = 4 in its middle.
            const bool picket = px >= 3 && px < 13 && y >= 6 - std::min(px - 3, 12 - px) + 2;
            const bool rail = (y >= 20 && y < 25) || (y >= 46 && y < 51);
            const float grain = 0.85f + 0.15f * noise(x / 1.5f, y / 8.0f, 42);
            put_texel16(t, x, y, rgb5a3(0.82f * grain, 0.72f * grain, 0.55f * grain, picket || rail));
        }
}

void draw_fur(const Texture& t) {
    for (uint32_t y = 0; y < t.height; ++y)
        for (uint32_t x = 0; x < t.width; ++x) {
            const float n = noise(x / 3.0f, y / 3.0f, 11);
            // The noise shifts the sine's phase by up to 2 radians, about 3 rows, which makes the
            // stripes wavy.
            const float stripe = std::sin(y * 0.6f + n * 2.0f) > 0.55f ? 0.78f : 1.0f;
            put_texel16(t, x, y, rgb565((0.95f - 0.1f * n) * stripe, (0.55f - 0.1f * n) * stripe, 0.2f * stripe));
        }
}

// A soft round glow: bright in the middle, fading to clear at the rim.
void draw_glow(const Texture& t) {
    for (uint32_t y = 0; y < t.height; ++y)
        for (uint32_t x = 0; x < t.width; ++x) {
            const float dx = (x - 15.5f) / 16, dy = (y - 15.5f) / 16;
            const float r = std::sqrt(dx * dx + dy * dy);
            const float a = std::clamp(1.0f - r, 0.0f, 1.0f);
            // Alpha falls faster than intensity: at r = 0.5 they are about 0.35 and 0.75. At the
            // rim intensity is still 0.2, but alpha is 0.
            put_texel16(t, x, y, ia8(std::clamp(1.3f - r * 1.1f, 0.0f, 1.0f), std::sqrt(a) * a));
        }
}

// Offsets for the pool's surface: alpha holds s, intensity t, both around 128.
void draw_ripple(const Texture& t) {
    constexpr float kTau = 6.2831853f;
    for (uint32_t y = 0; y < t.height; ++y)
        for (uint32_t x = 0; x < t.width; ++x) {
            const float u = x / 32.0f, v = y / 32.0f;
            // Whole numbers of waves across the picture let it repeat without a jump. The
            // amplitudes add up to 0.4, so values stay within 0.1..0.9 and are never clamped.
            const float s = 0.5f + 0.22f * std::sin(kTau * (2 * u + v)) + 0.18f * std::sin(kTau * (3 * v - u));
            const float tt = 0.5f + 0.22f * std::cos(kTau * (u + 2 * v)) + 0.18f * std::sin(kTau * (3 * u + v));
            put_texel16(t, x, y, ia8(tt, s));
        }
}

}  // namespace

GardenTextures make_garden_textures() {
    using namespace guest::gx;
    // Each format must match the packing function its painter calls, as put_texel16 stores raw
    // bits. The painters also have these sizes built into their constants, so change both
    // together.
    GardenTextures t{
        .grass = slot(0, 64, kRGB565, 1),
        .stone = slot(1, 64, kRGB565, 1),
        .leaves = slot(2, 64, kRGB5A3, 0),
        .fence = slot(3, 64, kRGB5A3, 1),
        .fur = slot(4, 32, kRGB565, 1),
        .glow = slot(5, 32, kIA8, 0),
        .ripple = slot(6, 32, kIA8, 1),
    };
    draw_grass(t.grass);
    draw_stone(t.stone);
    draw_leaves(t.leaves);
    draw_fence(t.fence);
    draw_fur(t.fur);
    draw_glow(t.glow);
    draw_ripple(t.ripple);
    return t;
}

}  // namespace sample

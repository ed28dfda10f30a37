/*
 * Builds two texture files in host memory, with their texels in block order. The font is drawn
 * glyph by glyph into a row-by-row coverage map, one fixed cell per character, and then packed
 * behind a header and the characters' advances. The button picture is computed from geometry
 * alone, one texel at a time.
 */
#include "sample/game/disc_graphics.h"

#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>

#include "sample/game/graphics_layout.h"

namespace {

constexpr const char* kFontPath = "/usr/share/fonts/truetype/open-sans/OpenSans-Bold.ttf";
constexpr int kPixelSize = 17;
// Both are multiples of 8, so the texture splits into whole I4 blocks.
constexpr int kCellWidth = 16, kCellHeight = 24;
constexpr int kTexWidth = kCellWidth * static_cast<int>(sample::kFontColumns);
constexpr int kTexHeight = kCellHeight * static_cast<int>(sample::kFontChars / sample::kFontColumns);

// Writes the low `bytes` bytes of v, highest first, into space that must already exist: 24 as two
// bytes gives 00 18.
void put_be(std::vector<uint8_t>& out, size_t at, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * (bytes - 1 - i)));
}

// I4: 8 x 8 blocks of 4-bit texels, rows of four bytes, the left texel in
// the high nibble.
void encode_i4(const std::vector<uint8_t>& coverage, uint8_t* out) {
    for (int by = 0; by < kTexHeight; by += 8)
        for (int bx = 0; bx < kTexWidth; bx += 8)
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; x += 2) {
                    // Coverage has one byte per texel; its top four bits are kept, so 0xFF beside
                    // 0x80 packs to 0xF8.
                    const size_t at = size_t(by + y) * kTexWidth + bx + x;
                    *out++ = static_cast<uint8_t>((coverage[at] >> 4) << 4 | coverage[at + 1] >> 4);
                }
}

}  // namespace

std::vector<uint8_t> sample_font_file(std::string* error) {
    using namespace sample;
    if (!TTF_WasInit() && TTF_Init() != 0) {
        *error = std::string("cannot start the font library: ") + TTF_GetError();
        return {};
    }
    TTF_Font* font = TTF_OpenFont(kFontPath, kPixelSize);
    if (!font) {
        *error = std::string("cannot open ") + kFontPath + ": " + TTF_GetError();
        return {};
    }
    std::vector<uint8_t> coverage(size_t(kTexWidth) * kTexHeight, 0);
    std::vector<uint8_t> file(FontHeader::kTexels + coverage.size() / 2, 0);
    // Centres the font's line in the cell; a font taller than the cell starts at row 0 and loses
    // its lowest rows.
    const int top = std::max(0, (kCellHeight - TTF_FontHeight(font)) / 2);
    for (uint32_t i = 0; i < kFontChars; ++i) {
        const uint16_t ch = static_cast<uint16_t>(kFontFirstChar + i);
        int min_x = 0, max_x = 0, min_y = 0, max_y = 0, advance = 0;
        // A character skipped here keeps the zeros set above: advance 0 and a blank cell.
        if (TTF_GlyphMetrics(font, ch, &min_x, &max_x, &min_y, &max_y, &advance) != 0) continue;
        file[FontHeader::kAdvances + i] = static_cast<uint8_t>(std::min(advance, kCellWidth));
        SDL_Surface* glyph = TTF_RenderGlyph_Blended(font, ch, SDL_Color{255, 255, 255, 255});
        if (!glyph) continue;
        // Blended glyphs carry their coverage in alpha, which this format puts in byte 3 of a
        // pixel on a little-endian host.
        SDL_Surface* rgba = SDL_ConvertSurfaceFormat(glyph, SDL_PIXELFORMAT_ABGR8888, 0);
        SDL_FreeSurface(glyph);
        if (!rgba) continue;
        const int cx = static_cast<int>(i % kFontColumns) * kCellWidth, cy = static_cast<int>(i / kFontColumns) * kCellHeight;
        SDL_LockSurface(rgba);
        // Clipped to the cell, or a large glyph would run into its neighbours.
        for (int y = 0; y < rgba->h && top + y < kCellHeight; ++y)
            for (int x = 0; x < rgba->w && x < kCellWidth; ++x)
                coverage[size_t(cy + top + y) * kTexWidth + cx + x] =
                    static_cast<const uint8_t*>(rgba->pixels)[y * rgba->pitch + 4 * x + 3];
        SDL_UnlockSurface(rgba);
        SDL_FreeSurface(rgba);
    }
    TTF_CloseFont(font);
    put_be(file, FontHeader::kMagic, kFontMagic, 4);
    put_be(file, FontHeader::kCellWidth, kCellWidth, 2);
    put_be(file, FontHeader::kCellHeight, kCellHeight, 2);
    put_be(file, FontHeader::kTexWidth, kTexWidth, 2);
    put_be(file, FontHeader::kTexHeight, kTexHeight, 2);
    encode_i4(coverage, file.data() + FontHeader::kTexels);
    return file;
}

std::vector<uint8_t> sample_prompt_texture() {
    using namespace sample;
    // A grey pill with a darker rim and a white "play" triangle, in RGB5A3
    // (4 x 4 blocks of big-endian texels): opaque texels 1RRRRRGGGGGBBBBB,
    // the clear ones 0.
    std::vector<uint8_t> out(size_t(kPromptWidth) * kPromptHeight * 2, 0);
    const auto texel = [](int x, int y) -> uint16_t {
        // Inside the pill: distance to the segment between the two end centres.
        const int r = 14, left = 16, right = 47, cy = 15;
        const int nx = std::clamp(x, left, right);
        const int dx = x - nx, dy = y - cy;
        const int d2 = dx * dx + dy * dy;
        // Squared distances are compared, so no root is needed: beyond 14 is clear, beyond 12 and
        // up to 14 is rim.
        if (d2 > r * r) return 0;
        const auto rgb = [](int r5, int g5, int b5) { return static_cast<uint16_t>(0x8000 | r5 << 10 | g5 << 5 | b5); };
        if (d2 > (r - 2) * (r - 2)) return rgb(12, 12, 13);
        // The triangle: pointing right, 12 texels tall, centred.
        const int tx = x - 27, ty = y - cy;
        // Narrows to the right: ty runs from -6 to 6 at tx 0 and from -1 to 1 at tx 10.
        if (tx >= 0 && tx <= 10 && 2 * std::abs(ty) <= 12 - tx) return rgb(31, 31, 31);
        return rgb(y < cy ? 22 : 19, y < cy ? 22 : 19, y < cy ? 23 : 20);
    };
    size_t at = 0;
    // Texels are computed in block order, so `at` simply moves forward; both sizes must be
    // multiples of 4 to stay within `out`.
    for (int by = 0; by < kPromptHeight; by += 4)
        for (int bx = 0; bx < kPromptWidth; bx += 4)
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 4; ++x) {
                    const uint16_t v = texel(bx + x, by + y);
                    out[at++] = static_cast<uint8_t>(v >> 8);
                    out[at++] = static_cast<uint8_t>(v);
                }
    return out;
}

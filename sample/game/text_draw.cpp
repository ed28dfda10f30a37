/*
 * Draws lines of text as textured quads from a font file held in guest memory. A loader checks the
 * file and sets font_loaded, which the drawing code tests before using the texture. For each batch
 * of text, begin_2d sets up the screen space and blending, use_text_stage then selects the font,
 * and the draw calls follow. Glyph widths come from the file's advance table, which both measuring
 * and drawing use, so centred text lines up.
 */
#include "sample/game/text_draw.h"

#include <cstring>

#include "sample/game/disc_files.h"
#include "sample/game/graphics_layout.h"
#include "sample/game/meshes.h"
#include "sample/toolkit/guest_gx.h"
#include "sample/toolkit/guest_gx_pixel.h"
#include "sample/toolkit/guest_gx_transform.h"
#include "sample/toolkit/guest_memory.h"

namespace sample {
namespace {

using namespace guest;

bool font_loaded = false;

uint32_t header16(uint32_t offset) { return r16(kFontFile + offset); }

uint32_t advance(char c) {
    // The unsigned subtraction wraps for characters below the first one, so a single comparison
    // rejects both ends of the range; such characters have no width and are not drawn.
    const uint32_t i = static_cast<uint8_t>(c) - kFontFirstChar;
    return i < kFontChars ? r8(kFontFile + FontHeader::kAdvances + i) : 0;
}

gx::Texture font_texture() {
    return {.address = kFontFile + FontHeader::kTexels,
            .width = static_cast<uint16_t>(header16(FontHeader::kTexWidth)),
            .height = static_cast<uint16_t>(header16(FontHeader::kTexHeight)),
            .format = gx::kI4};
}

}  // namespace

bool load_font(PPCContext& ctx) {
    // A file no longer than the texel offset holds no glyph image, so it is refused before its
    // magic is read.
    if (read_disc_file(ctx, kFontFileName, kFontFile, kFontFileMax) <= FontHeader::kTexels) return font_loaded = false;
    return use_font_file();
}

bool use_font_file() {
    font_loaded = r32(kFontFile + FontHeader::kMagic) == kFontMagic;
    return font_loaded;
}

void begin_2d() {
    // Vertices are already in screen pixels, so the position matrix must leave them alone.
    gx::load_matrix(gx::kPosMatrix0, identity34());
    gx::set_orthographic(0, 480, 0, 640, 0, 1);
    // With no depth test or depth writes, later 2D draws cover earlier ones, so the order of calls
    // decides what is on top.
    gx::set_z_mode(false, gx::kAlways, false);
    gx::fog_off();
    gx::set_channel(0, {}, {});
    gx::set_blend(true, gx::kSrcAlpha, gx::kInvSrcAlpha);
    gx::set_alpha_compare(gx::kAlways, 0);
}

void use_text_stage() {
    gx::set_gen_mode(1, 1, 1, 0, gx::kCullNone);
    gx::clear_ind(0);
    gx::set_tev_order(0, 0, 0, bp::kChannelColor0);
    // A stage yields d + (1 - c) * a + c * b: the colour is the vertex colour alone, and the alpha
    // is texture times vertex alpha, so the font only shapes the letters.
    gx::set_tev_color_op(0, {.a = gx::kCZero, .b = gx::kCZero, .c = gx::kCZero, .d = gx::kCRas});
    gx::set_tev_alpha_op(0, {.a = gx::kAlphaZero, .b = gx::kAlphaTex, .c = gx::kAlphaRas, .d = gx::kAlphaZero});
    if (!font_loaded) return;
    const gx::Texture font = font_texture();
    gx::load_texture(0, font);
    gx::set_tex_coord_scale(0, font.width, font.height);
}

float text_width(const char* text, float scale) {
    uint32_t width = 0;
    for (const char* c = text; *c; ++c) width += advance(*c);
    return static_cast<float>(width) * scale;
}

void draw_text(float x, float y, float scale, uint32_t rgba, const char* text) {
    if (!font_loaded) return;
    // The vertex count must be known before the draw begins, so this test has to match the one in
    // the drawing loop. Four vertices per glyph must also fit in 16 bits.
    uint32_t glyphs = 0;
    for (const char* c = text; *c; ++c)
        if (*c != ' ' && advance(*c) != 0) ++glyphs;
    if (glyphs == 0) return;
    const float tex_w = static_cast<float>(header16(FontHeader::kTexWidth));
    const float tex_h = static_cast<float>(header16(FontHeader::kTexHeight));
    const float cell_w = static_cast<float>(header16(FontHeader::kCellWidth));
    const float cell_h = static_cast<float>(header16(FontHeader::kCellHeight));
    // One draw for the whole line: a quad of each character's cell.
    gx::begin(gx::kQuads, 0, static_cast<uint16_t>(4 * glyphs));
    for (const char* c = text; *c; ++c) {
        const float w = static_cast<float>(advance(*c));
        if (*c != ' ' && w != 0) {
            const uint32_t i = static_cast<uint8_t>(*c) - kFontFirstChar;
            // Cells run row by row: with 16 columns, index 35 would be column 3 of row 2.
            const float u = static_cast<float>(i % kFontColumns) * cell_w, v = static_cast<float>(i / kFontColumns) * cell_h;
            // Only the advance's width of the cell is drawn, so neighbouring quads meet without
            // overlapping.
            rect2d_vertices(x, y, w * scale, cell_h * scale, rgba, u / tex_w, v / tex_h, (u + w) / tex_w,
                            (v + cell_h) / tex_h);
        }
        // Outside the test above, so that spaces move the pen too.
        x += w * scale;
    }
}

void draw_text_centred(float x, float y, float scale, uint32_t rgba, const char* text) {
    draw_text(x - text_width(text, scale) / 2, y, scale, rgba, text);
}

}  // namespace sample

/*
 * Draws the title screen and the score panel as flat 2D layers. title_init runs first and fills
 * the font, the prompt picture and title_line, which title_draw reads on later frames. Each
 * drawing function calls begin_2d, then selects a stage before the rectangles or text that need
 * it; a stage stays in force until the next is chosen, so draws are grouped by stage and ordered
 * from back to front.
 */
#include "sample/game/title_screen.h"

#include <cmath>
#include <cstdio>

#include "sample/game/disc_files.h"
#include "sample/game/graphics_layout.h"
#include "sample/game/meshes.h"
#include "sample/game/sample_layout.h"
#include "sample/game/text_draw.h"
#include "sample/toolkit/guest_gx.h"
#include "sample/toolkit/guest_gx_pixel.h"
#include "sample/toolkit/guest_memory.h"

namespace sample {
namespace {

using namespace guest;

bool prompt_loaded = false;
char title_line[kTitleLineMax];  // the line as the game keeps it, without its end of line

// Untextured rectangles in their vertex colour.
void use_colour_stage() {
    gx::set_gen_mode(1, 1, 1, 0, gx::kCullNone);
    gx::set_tev_order(0, gx::kNoMap, 0, bp::kChannelColor0);
    gx::set_tev_color_op(0, {.a = gx::kCZero, .b = gx::kCZero, .c = gx::kCZero, .d = gx::kCRas});
    // Alpha comes through the d input alone, so the vertex alpha sets how far the panel covers the
    // picture behind it.
    gx::set_tev_alpha_op(0, {.a = gx::kAlphaZero, .b = gx::kAlphaZero, .c = gx::kAlphaZero, .d = gx::kAlphaRas});
}

// A picture times the vertex colour.
void use_picture_stage(const gx::Texture& t) {
    gx::set_gen_mode(1, 1, 1, 0, gx::kCullNone);
    gx::set_tev_order(0, 0, 0, bp::kChannelColor0);
    // Colour and alpha are both texture times vertex, so a white vertex colour keeps the picture's
    // own colours and its alpha fades it.
    gx::set_tev_color_op(0, {.a = gx::kCZero, .b = gx::kCTex, .c = gx::kCRas, .d = gx::kCZero});
    gx::set_tev_alpha_op(0, {.a = gx::kAlphaZero, .b = gx::kAlphaTex, .c = gx::kAlphaRas, .d = gx::kAlphaZero});
    gx::load_texture(0, t);
    gx::set_tex_coord_scale(0, t.width, t.height);
}

// Packs a 24-bit colour and a clamped alpha as RGBA: white at 0.65 gives 165, or 0xFFFFFFA5.
uint32_t with_alpha(uint32_t rgb, float alpha) {
    return rgb << 8 | static_cast<uint32_t>(std::fmax(0.0f, std::fmin(1.0f, alpha)) * 255);
}

}  // namespace

void title_init(PPCContext& ctx) {
    load_font(ctx);
    prompt_loaded = read_disc_file(ctx, kPromptFileName, kPromptFile, kPromptFileMax) != 0;
    const uint32_t length = read_disc_file(ctx, "title.txt", kTitleLine, kTitleLineMax);
    uint32_t n = 0;
    // Stops one short of the buffer to leave room for the terminator; a file of length 0 gives an
    // empty line.
    for (; n < length && n + 1 < kTitleLineMax; ++n) {
        const char c = static_cast<char>(r8(kTitleLine + n));
        if (c == '\n') break;
        title_line[n] = c;
    }
    title_line[n] = 0;
}

void title_draw(uint32_t frame, uint32_t best_score) {
    begin_2d();
    use_colour_stage();
    rect2d(0, 92, 640, 150, 0x10203070, 0, 0, 1, 1);
    use_text_stage();
    // The shadow is drawn first, 2 pixels right and 4 down, so the bright title lands on top of
    // it.
    draw_text_centred(322, 102, 3.0f, 0x00000080, "Kip's garden");
    draw_text_centred(320, 98, 3.0f, 0xFFF4D8FF, "Kip's garden");
    draw_text_centred(320, 186, 1.0f, 0xE0ECF4FF, title_line);
    char best[48];
    snprintf(best, sizeof best, "Best score: %u", best_score);
    draw_text_centred(320, 212, 1.0f, 0xFFE08AFF, best);

    // "Press [start] to play", gently pulsing.
    const float alpha = 0.65f + 0.35f * std::sin(0.08f * static_cast<float>(frame));
    const float scale = 1.25f, y = 410;
    const float before = text_width("Press ", scale), after = text_width(" to play", scale);
    // Centres the two texts and the picture as one row: widths of 60, 30 and 70 would start it at
    // 240. The picture's gap stays even when it failed to load.
    const float x = 320 - (before + kPromptWidth + after) / 2;
    draw_text(x, y, scale, with_alpha(0xFFFFFF, alpha), "Press ");
    draw_text(x + before + kPromptWidth, y, scale, with_alpha(0xFFFFFF, alpha), " to play");
    // Drawn after both texts, because the picture stage replaces the font in texture slot 0.
    if (prompt_loaded) {
        use_picture_stage({.address = kPromptFile, .width = kPromptWidth, .height = kPromptHeight, .format = gx::kRGB5A3});
        rect2d(x + before, y - 1, kPromptWidth, kPromptHeight, with_alpha(0xFFFFFF, alpha), 0, 0, 1, 1);
    }
}

void score_draw(uint32_t score, uint32_t orbs_left, uint32_t best_score) {
    begin_2d();
    use_colour_stage();
    rect2d(14, 12, 200, 58, 0x10203060, 0, 0, 1, 1);
    use_text_stage();
    char line[48];
    snprintf(line, sizeof line, "Score %u", score);
    draw_text(26, 14, 1.4f, 0xFFF4D8FF, line);
    // The buffer can be reused because draw_text has finished with the string when it returns. The
    // longest line, with three ten-digit numbers, takes 39 of the 48 bytes.
    snprintf(line, sizeof line, "Orbs left %u   Best %u", orbs_left, best_score);
    draw_text(26, 46, 0.8f, 0xE0ECF4FF, line);
}

}  // namespace sample

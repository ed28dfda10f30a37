// Text drawn through GX with the font texture from the disc: each character
// a quad of its cell, coloured by the vertex colour, blended over the picture.
#pragma once

#include <cstdint>

#include "runtime/ppc_interface.h"

namespace sample {

// Reads font.bin from the disc; false (and text draws nothing) without it.
bool load_font(PPCContext& ctx);
// Takes the font file already at kFontFile when it is one.
bool use_font_file();

// The screen's 640 x 480 pixel space (y down) and the text's texture
// environment; the next draws are text or other 2D rectangles.
void begin_2d();
void use_text_stage();

float text_width(const char* text, float scale);
// Draws `text` with its top-left corner at (x, y).
void draw_text(float x, float y, float scale, uint32_t rgba, const char* text);
// Draws `text` centred on column x.
void draw_text_centred(float x, float y, float scale, uint32_t rgba, const char* text);

}  // namespace sample

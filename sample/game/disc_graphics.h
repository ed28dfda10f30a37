// The pictures the disc tool writes onto the sample disc: the title screen's
// font (rasterised from a Debian font) and the start button picture.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// font.bin (see sample/game/graphics_layout.h); empty with `error` set when
// the font cannot be read.
std::vector<uint8_t> sample_font_file(std::string* error);

// start_button.tex: the start button, drawn without any font so that its
// bytes (which the button-glyph code recognises) never change.
std::vector<uint8_t> sample_prompt_texture();

// The overlay's text panels: styled lines rasterised on the CPU into an RGBA
// image (rows top first), for the menu and the info line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum OvStyle : int {
    kOvItem = 0,
    kOvTitle = 1,
    kOvSelected = 2,
    kOvHint = 3,
    kOvInfo = 4,
};

// Small arrows at an item's right end: more items above or below it.
enum OvMarks : int { kOvMoreAbove = 1, kOvMoreBelow = 2 };

struct OvLine {
    std::string text;  // UTF-8; an item's label, then a tab and its value
    int style = kOvItem;
    int marks = 0;     // OvMarks
};

// The height of the image for `lines` lines of `line_height` pixels.
int ov_render_height(int line_height, int lines);

// Rasterises `lines` at `width` pixels, `line_height` pixels per line, text
// `size` pixels per em. Returns the image height, or 0 when nothing was drawn
// (too narrow, no lines, taller than 4096 pixels); `out` is untouched then.
int ov_render(const std::vector<OvLine>& lines, int width, int line_height, int size, std::vector<uint8_t>& out);

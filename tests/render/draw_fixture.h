// Drawing straight through the draw path on the test's OpenGL context: the
// renderer's objects at scale 1, register files set by the test, full-EFB
// quads with flat vertex colours, single-colour textures, and the EFB read back.
#pragma once

#include <cstdint>
#include <vector>

#include "video/renderer/gl_functions.h"

namespace draw_fixture {

// Makes the context and the renderer's objects once; resets the register
// files to a plain state: one TEV stage, no textures or colour channels, an
// orthographic identity transform over the whole EFB, no depth test, colour
// and alpha written, an RGBA EFB, the alpha test passing everything.
void reset();

void bp(unsigned address, uint32_t value);
void xf(unsigned address, uint32_t value);
void xf_float(unsigned address, float value);

// A 1x1 texture of one colour on texture map `map`.
void map_color(unsigned map, const uint8_t rgba[4]);

// Draws a quad over the EFB pixels [x0, x1) x [y0, y1) through the scissor,
// with colour 0 and colour 1 on every vertex.
void quad(int x0, int y0, int x1, int y1, const uint8_t col0[4], const uint8_t col1[4]);

// Draws the primitive with the given clip-space positions (x, y) and colour 0.
void primitive(uint8_t primitive, const std::vector<float>& xy, const uint8_t col0[4]);

void clear(const uint8_t rgba[4]);

// The EFB colour, RGBA rows top first.
std::vector<uint8_t> read_efb();

}  // namespace draw_fixture

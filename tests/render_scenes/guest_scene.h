// Scenes a guest draws through the toolkit's GX library, as a game does: the
// in-process harness runs the guest's frame on its main thread while the
// test's thread, which holds the GL context, runs the frame loop's drawing
// pass (replay, read-backs, presentation). The picture is the XFB copy the
// frame ends with, read back from the renderer.
#pragma once

#include <cstdint>
#include <functional>

#include "runtime/ppc_interface.h"
#include "sample/toolkit/guest_gx.h"
#include "tests/support/golden_image.h"

namespace guest_scene {

constexpr uint16_t kWidth = 160, kHeight = 120;
// Guest memory the scenes may use for textures and copies.
constexpr uint32_t kSceneData = 0x80D00000;
constexpr uint32_t kSceneDataSize = 0x00100000;

// Runs `frame` on the guest after a clean start (the graphics library's
// defaults for kWidth x kHeight, no depth test, blending, fog or indirect
// stages, one unlit colour channel, texture coordinate 0 through the
// identity, the orthographic projection of rect() and the EFB cleared to
// `clear_rgba`), then copies the picture to the XFB and waits for the draw to
// be done. Returns the XFB copy, rows top first.
Picture draw(uint32_t clear_rgba, const std::function<void(PPCContext&)>& frame);

// Vertex format 0: position, normal, colour 0 and texture coordinate 0, all
// direct floats (the colour RGBA8).
void use_vertex_layout();
void vertex(float x, float y, float z, float nx, float ny, float nz, uint32_t rgba, float u, float v);

// A screen rectangle in pixels (y down) for rect()'s projection, facing the
// viewer, texture corners (u0, v0) to (u1, v1).
void rect(float x, float y, float w, float h, uint32_t rgba, float u0 = 0, float v0 = 0, float u1 = 1, float v1 = 1);
// The projection rect() draws with.
void use_screen_projection();

// A size x size texture of a 16-bit format (RGB5A3, IA8, RGB565; 4 x 4
// tiles) at `address`, texel (x, y) being `texel(x, y)`.
guest::gx::Texture texture16(uint32_t address, uint16_t size, guest::gx::TexFormat format, uint8_t wrap,
                             const std::function<uint16_t(uint32_t x, uint32_t y)>& texel);
// 0xRRGGBBAA as RGB5A3: opaque texels as RGB555, others as RGB4A3.
uint16_t rgb5a3(uint32_t rgba);
uint16_t ia8(uint8_t intensity, uint8_t alpha);

// Loads `t` on `map` and scales texture coordinate `coord` to it.
void bind(uint32_t map, uint32_t coord, const guest::gx::Texture& t);

}  // namespace guest_scene

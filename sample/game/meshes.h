// The game's geometry, written vertex by vertex into the command stream (or
// the display list being built). Every vertex has the one layout of vertex
// format 0: position, normal, colour and one texture coordinate, all direct.
#pragma once

#include <cstdint>

#include "sample/game/scene_math.h"

namespace sample {

// Sets the vertex descriptor and format 0 to that layout.
void use_vertex_layout();

void vertex(Vec3 p, Vec3 n, uint32_t rgba, float u, float v);

// The four vertices of a quad, corners in order around it, with texture
// corners (u0, v0) at `a` and (u1, v1) at `c`; quad() is one draw of it.
void quad_vertices(Vec3 a, Vec3 b, Vec3 c, Vec3 d, Vec3 n, uint32_t rgba, float u0, float v0, float u1, float v1);
void quad(Vec3 a, Vec3 b, Vec3 c, Vec3 d, Vec3 n, uint32_t rgba, float u0, float v0, float u1, float v1);

// A box of half-size `half` around `centre`; textures repeat every
// `texel_span` units on each face.
void box(Vec3 centre, Vec3 half, uint32_t rgba, float texel_span);

// A low-poly ellipsoid: kEllipsoidVertices vertices inside a draw of quads,
// the texture wrapping once around it.
constexpr int kEllipsoidSlices = 10, kEllipsoidStacks = 6;
constexpr uint16_t kEllipsoidVertices = 4 * kEllipsoidSlices * kEllipsoidStacks;
void ellipsoid_vertices(Vec3 centre, Vec3 radii, uint32_t rgba);

// A flat grid of n x n quads at height y over the square [-half, half]²,
// the texture repeating every `texel_span` units.
void ground(float half, float y, int n, uint32_t rgba, float texel_span);

// Two upright quads crossing at `base` (a bush or tuft drawn as cut-outs):
// eight vertices, inside a draw of quads.
void crossed_quads(Vec3 base, float width, float height, uint32_t rgba);

// An upright strip from `from` to `to` of height `height`, the texture
// repeating every `height` units along it.
void upright_strip(Vec3 from, Vec3 to, float height, uint32_t rgba);

// A square facing the viewer, centred at the current matrix's origin.
void billboard(float half, uint32_t rgba);

// A screen rectangle (pixels, y down) for the orthographic projection;
// rect2d_vertices is its four vertices inside a draw of quads.
void rect2d_vertices(float x, float y, float w, float h, uint32_t rgba, float u0, float v0, float u1, float v1);
void rect2d(float x, float y, float w, float h, uint32_t rgba, float u0, float v0, float u1, float v1);

}  // namespace sample

/*
 * Emits the game's shapes as immediate vertices: each shape works out corners, normals and texture
 * coordinates and hands them to vertex(), which writes one vertex to the stream. Shapes that call
 * gx::begin are whole draws, while the *_vertices helpers and crossed_quads write vertices alone
 * and need the caller to have opened a draw of quads whose count covers them. use_vertex_layout()
 * has to be in effect when the vertices are drawn, because the stream carries bare values with
 * nothing to say which attribute they belong to.
 */
#include "sample/game/meshes.h"

#include <cmath>

#include "sample/toolkit/guest_gx.h"

namespace sample {

using namespace guest;

void use_vertex_layout() {
    gx::set_vtx_desc(gx::desc_position(gx::kDirect) | gx::desc_normal(gx::kDirect) | gx::desc_color(0, gx::kDirect),
                     gx::desc_texcoord(0, gx::kDirect));
    gx::set_vtx_attr_fmt(0,
                         gx::vat_position(true, gx::kF32, 0) | gx::vat_normal(gx::kF32) |
                             gx::vat_color(0, gx::kRgba8) | gx::vat_texcoord0(true, gx::kF32, 0),
                         0, 0);
}

// Nine 32-bit writes, 36 bytes a vertex. Their order and sizes must match the descriptor and
// format set in use_vertex_layout(); one write more or less would shift every later vertex of the
// draw.
void vertex(Vec3 p, Vec3 n, uint32_t rgba, float u, float v) {
    gx::put_f32(p.x);
    gx::put_f32(p.y);
    gx::put_f32(p.z);
    gx::put_f32(n.x);
    gx::put_f32(n.y);
    gx::put_f32(n.z);
    gx::put32(rgba);
    gx::put_f32(u);
    gx::put_f32(v);
}

void quad_vertices(Vec3 a, Vec3 b, Vec3 c, Vec3 d, Vec3 n, uint32_t rgba, float u0, float v0, float u1, float v1) {
    vertex(a, n, rgba, u0, v0);
    vertex(b, n, rgba, u1, v0);
    vertex(c, n, rgba, u1, v1);
    vertex(d, n, rgba, u0, v1);
}

void quad(Vec3 a, Vec3 b, Vec3 c, Vec3 d, Vec3 n, uint32_t rgba, float u0, float v0, float u1, float v1) {
    gx::begin(gx::kQuads, 0, 4);
    quad_vertices(a, b, c, d, n, rgba, u0, v0, u1, v1);
}

void box(Vec3 c, Vec3 h, uint32_t rgba, float span) {
    // Texture repeats across each full side: a half-size of 1 with a span of 0.5 gives 2 * 1 / 0.5
    // = 4. A zero span would divide by zero.
    const float sx = 2 * h.x / span, sy = 2 * h.y / span, sz = 2 * h.z / span;
    // Corners 0 to 3 lie on the -z side and 4 to 7 on the +z side, in the same order, so corner i
    // + 4 is straight in front of corner i.
    const Vec3 p[8] = {{c.x - h.x, c.y - h.y, c.z - h.z}, {c.x + h.x, c.y - h.y, c.z - h.z},
                       {c.x + h.x, c.y + h.y, c.z - h.z}, {c.x - h.x, c.y + h.y, c.z - h.z},
                       {c.x - h.x, c.y - h.y, c.z + h.z}, {c.x + h.x, c.y - h.y, c.z + h.z},
                       {c.x + h.x, c.y + h.y, c.z + h.z}, {c.x - h.x, c.y + h.y, c.z + h.z}};
    struct Face {
        int a, b, c, d;
        Vec3 n;
        float u, v;
    };
    // Corner indices run clockwise seen from outside the box, starting where the texture's (0, 0)
    // goes.
    const Face faces[6] = {{7, 6, 5, 4, {0, 0, 1}, sx, sy},  {2, 3, 0, 1, {0, 0, -1}, sx, sy},
                           {6, 2, 1, 5, {1, 0, 0}, sz, sy},  {3, 7, 4, 0, {-1, 0, 0}, sz, sy},
                           {3, 2, 6, 7, {0, 1, 0}, sx, sz},  {4, 5, 1, 0, {0, -1, 0}, sx, sz}};
    gx::begin(gx::kQuads, 0, 24);
    for (const Face& f : faces) {
        vertex(p[f.a], f.n, rgba, 0, 0);
        vertex(p[f.b], f.n, rgba, f.u, 0);
        vertex(p[f.c], f.n, rgba, f.u, f.v);
        vertex(p[f.d], f.n, rgba, 0, f.v);
    }
}

void ellipsoid_vertices(Vec3 c, Vec3 r, uint32_t rgba) {
    constexpr float kPi = 3.14159265f;
    // Slices turn around the y axis starting at +z; stacks climb from the bottom pole at -90
    // degrees to the top one at +90.
    const auto at = [&](int slice, int stack, Vec3& p, Vec3& n) {
        const float a = 2 * kPi * static_cast<float>(slice) / kEllipsoidSlices;
        const float b = kPi * static_cast<float>(stack) / kEllipsoidStacks - kPi / 2;
        const Vec3 unit{std::cos(b) * std::sin(a), std::sin(b), std::cos(b) * std::cos(a)};
        p = c + Vec3{unit.x * r.x, unit.y * r.y, unit.z * r.z};
        // Dividing by the radii, not multiplying, keeps the normal perpendicular to a stretched
        // surface. No radius may be zero.
        n = normalize({unit.x / r.x, unit.y / r.y, unit.z / r.z});
    };
    for (int j = 0; j < kEllipsoidStacks; ++j)
        for (int i = 0; i < kEllipsoidSlices; ++i) {
            // At the poles two corners of each quad practically coincide, so those quads shrink to
            // triangles but still count as four vertices.
            const int corners[4][2] = {{i, j}, {i + 1, j}, {i + 1, j + 1}, {i, j + 1}};
            for (const auto& k : corners) {
                Vec3 p, n;
                at(k[0], k[1], p, n);
                vertex(p, n, rgba, static_cast<float>(k[0]) / kEllipsoidSlices, static_cast<float>(k[1]) / kEllipsoidStacks);
            }
        }
}

void ground(float half, float y, int n, uint32_t rgba, float span) {
    const float step = 2 * half / static_cast<float>(n);
    const Vec3 up{0, 1, 0};
    // The count is 16 bits wide: n = 127 gives 64516 vertices and fits, while n = 128 gives 65536
    // and would wrap to 0.
    gx::begin(gx::kQuads, 0, static_cast<uint16_t>(4 * n * n));
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const float x0 = -half + step * static_cast<float>(i), z0 = -half + step * static_cast<float>(j);
            const float x1 = x0 + step, z1 = z0 + step;
            // Texture coordinates come from the position itself, so neighbouring quads agree along
            // their shared edge.
            vertex({x0, y, z0}, up, rgba, x0 / span, z0 / span);
            vertex({x0, y, z1}, up, rgba, x0 / span, z1 / span);
            vertex({x1, y, z1}, up, rgba, x1 / span, z1 / span);
            vertex({x1, y, z0}, up, rgba, x1 / span, z0 / span);
        }
}

void crossed_quads(Vec3 b, float w, float h, uint32_t rgba) {
    const float r = w / 2;
    quad_vertices({b.x - r, b.y + h, b.z}, {b.x + r, b.y + h, b.z}, {b.x + r, b.y, b.z}, {b.x - r, b.y, b.z}, {0, 0, 1},
                  rgba, 0, 0, 1, 1);
    quad_vertices({b.x, b.y + h, b.z - r}, {b.x, b.y + h, b.z + r}, {b.x, b.y, b.z + r}, {b.x, b.y, b.z - r}, {1, 0, 0},
                  rgba, 0, 0, 1, 1);
}

void upright_strip(Vec3 from, Vec3 to, float height, uint32_t rgba) {
    const Vec3 along = to - from;
    // Horizontal normal at right angles to the strip; it needs `from` and `to` to differ
    // horizontally, or the cross product is zero.
    const Vec3 n = normalize(cross(along, {0, 1, 0}));
    // A strip 6 long and 2 high gets u = 3, three repeats.
    const float u = length(along) / height;
    quad({from.x, from.y + height, from.z}, {to.x, to.y + height, to.z}, to, from, n, rgba, 0, 0, u, 1);
}

void billboard(float half, uint32_t rgba) {
    quad({-half, half, 0}, {half, half, 0}, {half, -half, 0}, {-half, -half, 0}, {0, 0, 1}, rgba, 0, 0, 1, 1);
}

void rect2d_vertices(float x, float y, float w, float h, uint32_t rgba, float u0, float v0, float u1, float v1) {
    quad_vertices({x, y, 0}, {x + w, y, 0}, {x + w, y + h, 0}, {x, y + h, 0}, {0, 0, 1}, rgba, u0, v0, u1, v1);
}

void rect2d(float x, float y, float w, float h, uint32_t rgba, float u0, float v0, float u1, float v1) {
    quad({x, y, 0}, {x + w, y, 0}, {x + w, y + h, 0}, {x, y + h, 0}, {0, 0, 1}, rgba, u0, v0, u1, v1);
}

}  // namespace sample

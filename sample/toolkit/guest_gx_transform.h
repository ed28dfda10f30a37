// The geometry half of the guest's graphics library: matrices, the
// projection, lights and colour channels, and texture coordinate generators,
// all loaded into the transform unit through the command stream.
#pragma once

#include <cstdint>

namespace guest::gx {

// Row-major 3 x 4 matrix (rotation and translation), as the transform unit holds it.
struct Mtx34 {
    float m[3][4];
};
// Row-major 3 x 3 matrix, the form of normal matrices.
struct Mtx33 {
    float m[3][3];
};

// Matrix slots, in rows of four words as vertex matrix indices count them.
constexpr uint32_t kPosMatrix0 = 0;        // position matrix 0 (rows 0-2)
constexpr uint32_t kTexMatrix0 = 30;       // texture matrices 0-9, three rows apart
constexpr uint32_t kIdentityMatrix = 60;   // the library keeps an identity matrix here
constexpr uint32_t tex_matrix(uint32_t n) { return kTexMatrix0 + 3 * n; }

void load_matrix(uint32_t slot, const Mtx34& m);           // position or texture matrix
void load_normal_matrix(uint32_t slot, const Mtx33& m);    // normal matrix of position matrix `slot`
// Position matrix `pos` and texture matrices for coordinates 0-3 as the
// matrices vertices use when they carry no indices of their own.
void set_current_matrices(uint32_t pos, const uint32_t tex[4]);

// Projections: fovy in degrees; the picture's depth runs from near (0) to far (1).
void set_perspective(float fovy_degrees, float aspect, float near, float far);
void set_orthographic(float top, float bottom, float left, float right, float near, float far);

// Colour channels. `lights` is a mask of lights 0-7; without lighting the
// channel takes the material colour (from the vertex or the register).
struct ChannelControl {
    bool lighting = false;
    bool material_from_vertex = true;
    bool ambient_from_vertex = false;
    uint32_t lights = 0;
    uint32_t diffuse = 2;  // 0 none, 1 signed, 2 clamped
};
void set_channel_count(uint32_t count);
void set_channel(uint32_t channel, const ChannelControl& colour, const ChannelControl& alpha);
void set_ambient(uint32_t channel, uint32_t rgba);
void set_material(uint32_t channel, uint32_t rgba);
// A light without attenuation at `position` (eye space); a directional
// light is one placed far away against its direction.
void set_light(uint32_t light, const float position[3], uint32_t rgba);

// Texture coordinate generators: generator i takes texture coordinate
// `source` of the vertex (or the position, kFromPosition) through its matrix.
constexpr uint32_t kFromPosition = 0xFF;
void set_tex_gen_count(uint32_t count);
void set_tex_gen(uint32_t gen, uint32_t source);

}  // namespace guest::gx

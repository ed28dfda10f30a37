// Vertex decoding: the console's packed big-endian vertex formats into the
// fixed host vertex record that the renderer draws from.
#pragma once

#include <cstddef>
#include <cstdint>

// One decoded vertex, as the render records carry it.
struct GVtx {
    float pos[3];
    float normal[3];
    float binormal[3];
    float tangent[3];
    float tex[8][2];
    uint8_t color[2][4];   // R G B A
    uint8_t matrix[9];     // position/normal, texture 0-7
    uint8_t pad[3];
};
static_assert(sizeof(GVtx) == 132);
static_assert(offsetof(GVtx, color) == 112);
static_assert(offsetof(GVtx, matrix) == 120);

// Attribute flags of a draw.
constexpr uint8_t kVtxColor0 = 1;
constexpr uint8_t kVtxColor1 = 2;
constexpr uint8_t kVtxNormal = 4;
constexpr uint8_t kVtxNbt = 8;

// The decoding plan of one draw.
struct VtxFmt {
    uint32_t desc_lo, desc_hi;      // CP 0x50, 0x60
    uint32_t pos_type, normal_type, color_fmt[2], tex_type[8];
    uint32_t pos_count, tex_count[8];
    uint8_t nbt, nbt3;              // binormal/tangent; three normal indices
    float pos_scale, normal_scale, tex_scale[8];
    uint8_t default_matrix[9];
    // Where indexed attributes live: arrays 0 position, 1 normal, 2-3
    // colours, 4-11 texture coordinates (physical base, stride).
    uint32_t array_base[12], array_stride[12];
};

// The plan for vertex format `format` (0-7) from the CP register file.
VtxFmt vtx_fmt_build(const uint32_t regs[256], unsigned format);

// Bytes one vertex takes in the command stream.
unsigned vtx_size(const VtxFmt& fmt);

// Decodes `count` vertices from `data`; indexed attributes are read from
// guest memory (outside RAM they read as zeros). Returns the attribute flags.
uint8_t decode_vertices(const VtxFmt& fmt, const uint8_t* data, unsigned count, GVtx* out);

// The shader key and the generated GLSL programs of one TEV/XF configuration.
#pragma once

#include <cstdint>
#include <string>

// One register that shapes a program: kind 'x' (XF), 'b' (BP) or 'v' (a
// vertex attribute fact), its address and its value masked to the bits that
// matter.
struct GxShaderReg {
    uint8_t kind;
    uint16_t address;
    uint32_t value;
};

// Enough for every configuration (at most 94 registers).
constexpr int kMaxShaderRegs = 128;

// Fills the key registers in key order; returns their count.
int gx_shader_regs(const uint32_t* bp, const uint32_t* xf, uint8_t flags, GxShaderReg* out);

// The key: per register, address | kind << 16 and the value, 32-bit little-endian each.
std::string gx_shader_key(const uint32_t* bp, const uint32_t* xf, uint8_t flags);

// Writes the vertex and fragment programs of the configuration.
void gx_shader_gen(const uint32_t* bp, const uint32_t* xf, uint8_t flags, std::string& vertex_source,
                   std::string& fragment_source);

// The console's pixel-engine and texture state mapped onto OpenGL terms:
// pure functions of the register values, so the draw path stays a list of
// GL calls and the mapping can be checked without a driver.
#pragma once

#include <cstdint>

// OpenGL enumerants (GLenum values).
unsigned gl_depth_func(unsigned gx);
unsigned gl_logic_op(unsigned gx);
// Blend factors; without an alpha channel in the EFB destination alpha reads as one.
unsigned gl_src_factor(unsigned gx, bool efb_has_alpha);
unsigned gl_dst_factor(unsigned gx, bool efb_has_alpha);
unsigned gl_wrap(unsigned gx);
unsigned gl_min_filter(unsigned gx);

// The EFB pixel format with an alpha channel.
bool efb_has_alpha(const uint32_t* bp);

// Culling by BP 0x00: whether a draw of `primitive` is dropped, and which
// faces GL culls (0: none, else GL_BACK or GL_FRONT).
bool culled_away(const uint32_t* bp, uint8_t primitive);
unsigned gl_cull_face(const uint32_t* bp, uint8_t primitive);

// The scissor offset in EFB pixels.
struct ScissorOffset {
    int x, y;
};
ScissorOffset scissor_offset(const uint32_t* bp);

struct Viewport {
    float x, y, width, height;
};
Viewport draw_viewport(const uint32_t* bp, const uint32_t* xf, int scale);

// The scissor box in framebuffer pixels; empty drops the draw.
struct Scissor {
    bool empty;
    int x, y, width, height;
};
Scissor draw_scissor(const uint32_t* bp, int scale);

struct DepthState {
    bool test;
    unsigned func;
    bool write;
};
DepthState depth_state(const uint32_t* bp);

struct ColorMask {
    bool rgb, alpha;
};
ColorMask color_mask(const uint32_t* bp);

struct BlendState {
    bool blend;
    unsigned equation, src, dst;  // when blending
    bool logic;
    unsigned logic_op;            // when the logic operation is on
};
BlendState blend_state(const uint32_t* bp);

// Sampler parameters from the two texture mode registers of a map.
struct SamplerParams {
    unsigned wrap_s, wrap_t, mag, min;
    float lod_bias, min_lod, max_lod, anisotropy;
};
SamplerParams sampler_params(uint32_t mode0, uint32_t mode1, int aniso);

// The texture maps the TEV configuration reads: a bit per map.
unsigned used_maps(const uint32_t* bp);

// The PS uniform block (512 bytes, std140) of the current registers.
constexpr unsigned kPsBlockBytes = 512;
void fill_ps_block(const uint32_t* bp, const uint32_t* xf, const int32_t tev_reg[4][4],
                   const int32_t tev_konst[4][4], int scale, uint8_t out[kPsBlockBytes]);

// The vertex ring: four regions of 16 MiB. Where `bytes` go when the write
// offset is `offset`: the same place, or the start of the next region.
constexpr uint64_t kRingRegionBytes = 16u << 20;
constexpr unsigned kRingRegions = 4;
struct RingPlace {
    uint64_t offset;   // where the vertices are written
    bool moved;        // the ring moved to region `region`
    unsigned region;
};
RingPlace ring_place(uint64_t offset, uint64_t bytes);

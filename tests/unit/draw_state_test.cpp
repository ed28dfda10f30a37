// The mapping of pixel-engine and texture registers onto OpenGL state.
#include <gtest/gtest.h>

#include <GL/glcorearb.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "video/draw_state.h"
#include "video/gx_fields.h"

namespace {

struct Bp {
    // Starts as all zeros, so a test sets only the registers it is about and every other field
    // decodes as zero.
    uint32_t r[256] = {};
};

// The transform registers hold floats as raw 32-bit patterns; memcpy moves the bits without
// converting the value or breaking aliasing rules.
uint32_t float_bits(float f) {
    uint32_t v;
    memcpy(&v, &f, 4);
    return v;
}

TEST(DrawState, DepthFunctionsAndLogicOperationsInTableOrder) {
    const unsigned depth[8] = {GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL, GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
    for (unsigned i = 0; i < 8; i++) EXPECT_EQ(gl_depth_func(i), depth[i]) << i;
    const unsigned logic[16] = {GL_CLEAR, GL_AND, GL_AND_REVERSE, GL_COPY, GL_AND_INVERTED, GL_NOOP, GL_XOR, GL_OR,
                                GL_NOR, GL_EQUIV, GL_INVERT, GL_OR_REVERSE, GL_COPY_INVERTED, GL_OR_INVERTED, GL_NAND, GL_SET};
    for (unsigned i = 0; i < 16; i++) EXPECT_EQ(gl_logic_op(i), logic[i]) << i;
    // Bit 2 selects linear over nearest and the low two bits the mipmap mode. Low bits of 3 fall
    // back to no mipmapping, so 3 gives GL_NEAREST and 7 gives GL_LINEAR.
    const unsigned min[8] = {GL_NEAREST, GL_NEAREST_MIPMAP_NEAREST, GL_NEAREST_MIPMAP_LINEAR, GL_NEAREST,
                             GL_LINEAR, GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR};
    for (unsigned i = 0; i < 8; i++) EXPECT_EQ(gl_min_filter(i), min[i]) << i;
    // The field has four values but only three modes; the fourth is treated as GL_REPEAT.
    const unsigned wrap[4] = {GL_CLAMP_TO_EDGE, GL_REPEAT, GL_MIRRORED_REPEAT, GL_REPEAT};
    for (unsigned i = 0; i < 4; i++) EXPECT_EQ(gl_wrap(i), wrap[i]) << i;
}

TEST(DrawState, BlendFactorsWithAndWithoutDestinationAlpha) {
    // The two tables differ only at 2 and 3, where each side names the other side's colour. The
    // GL_SRC1 factors read the fragment shader's second output, so the alpha used for blending can
    // differ from the alpha written.
    const unsigned src[8] = {GL_ZERO, GL_ONE, GL_DST_COLOR, GL_ONE_MINUS_DST_COLOR,
                             GL_SRC1_ALPHA, GL_ONE_MINUS_SRC1_ALPHA, GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA};
    const unsigned dst[8] = {GL_ZERO, GL_ONE, GL_SRC1_COLOR, GL_ONE_MINUS_SRC1_COLOR,
                             GL_SRC1_ALPHA, GL_ONE_MINUS_SRC1_ALPHA, GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA};
    for (unsigned i = 0; i < 8; i++) {
        EXPECT_EQ(gl_src_factor(i, true), src[i]) << i;
        EXPECT_EQ(gl_dst_factor(i, true), dst[i]) << i;
        // Without stored alpha the destination counts as opaque: factor 6 becomes one and factor
        // 7, its complement, becomes zero. The other factors do not change.
        unsigned no_alpha_src = i == 6 ? GL_ONE : i == 7 ? GL_ZERO : src[i];
        unsigned no_alpha_dst = i == 6 ? GL_ONE : i == 7 ? GL_ZERO : dst[i];
        EXPECT_EQ(gl_src_factor(i, false), no_alpha_src) << i;
        EXPECT_EQ(gl_dst_factor(i, false), no_alpha_dst) << i;
    }
}

TEST(DrawState, BlendModeRegister) {
    Bp bp;
    bp.r[kBpPixelFormat] = 1;
    // Bit 0 turns blending on, the source factor sits at bit 8 and the destination factor at bit
    // 5. The 3 at bit 12 is a logic operation, which must have no effect while bit 1 is clear.
    bp.r[kBpBlendMode] = 1 | 6u << 8 | 7u << 5 | 3u << 12;  // blend: dst alpha, 1 - dst alpha
    BlendState s = blend_state(bp.r);
    EXPECT_TRUE(s.blend);
    EXPECT_FALSE(s.logic);
    EXPECT_EQ(s.equation, unsigned(GL_FUNC_ADD));
    EXPECT_EQ(s.src, unsigned(GL_DST_ALPHA));
    EXPECT_EQ(s.dst, unsigned(GL_ONE_MINUS_DST_ALPHA));
    bp.r[kBpPixelFormat] = 0;  // no alpha in the EFB
    s = blend_state(bp.r);
    EXPECT_EQ(s.src, unsigned(GL_ONE));
    EXPECT_EQ(s.dst, unsigned(GL_ZERO));
    // Bit 11 selects destination minus source. Source factor 4 is set here, yet both factors must
    // come out as GL_ONE.
    bp.r[kBpBlendMode] = 1 | 1u << 11 | 4u << 8;  // subtract ignores the factors
    s = blend_state(bp.r);
    EXPECT_EQ(s.equation, unsigned(GL_FUNC_REVERSE_SUBTRACT));
    EXPECT_EQ(s.src, unsigned(GL_ONE));
    EXPECT_EQ(s.dst, unsigned(GL_ONE));
    bp.r[kBpBlendMode] = 2 | 6u << 12;  // logic XOR
    s = blend_state(bp.r);
    EXPECT_FALSE(s.blend);
    EXPECT_TRUE(s.logic);
    EXPECT_EQ(s.logic_op, unsigned(GL_XOR));
    bp.r[kBpBlendMode] = 0;
    s = blend_state(bp.r);
    EXPECT_FALSE(s.blend || s.logic);
}

TEST(DrawState, ColourMaskWritesAlphaOnlyWithAnAlphaFormat) {
    Bp bp;
    // Bit 3 enables colour writes and bit 4 alpha writes. With pixel format 0 the alpha bit stays
    // set but no longer counts.
    bp.r[kBpBlendMode] = 1u << 3 | 1u << 4;
    bp.r[kBpPixelFormat] = 1;
    EXPECT_TRUE(color_mask(bp.r).rgb);
    EXPECT_TRUE(color_mask(bp.r).alpha);
    bp.r[kBpPixelFormat] = 0;
    EXPECT_FALSE(color_mask(bp.r).alpha);
    bp.r[kBpBlendMode] = 1u << 4;
    EXPECT_FALSE(color_mask(bp.r).rgb);
}

TEST(DrawState, DepthMode) {
    Bp bp;
    // Bit 0 enables the test, the function starts at bit 1 and bit 4 enables writes; 3 is
    // GL_LEQUAL in the table order checked above.
    bp.r[kBpZMode] = 1 | 3u << 1 | 1u << 4;
    DepthState d = depth_state(bp.r);
    EXPECT_TRUE(d.test);
    EXPECT_EQ(d.func, unsigned(GL_LEQUAL));
    EXPECT_TRUE(d.write);
    // A function left in the register must not switch the test on by itself.
    bp.r[kBpZMode] = 3u << 1;
    d = depth_state(bp.r);
    EXPECT_FALSE(d.test);
    EXPECT_FALSE(d.write);
}

TEST(DrawState, CullModes) {
    // Mode 1 culls GL_BACK and mode 2 GL_FRONT. Mode 3 drops primitives 0x80 and 0xA0 altogether,
    // while 0xA8 and 0xB0 are still drawn with no face to cull, as is 0xB8 under mode 1.
    struct Case {
        unsigned cull;
        uint8_t primitive;
        bool dropped;
        unsigned face;
    } cases[] = {
        {0, 0x90, false, 0},       {1, 0x90, false, GL_BACK}, {2, 0x98, false, GL_FRONT},
        {3, 0x80, true, 0},        {3, 0xA0, true, 0},        {3, 0xA8, false, 0},
        {3, 0xB0, false, 0},       {1, 0xB8, false, 0},
    };
    for (const Case& c : cases) {
        Bp bp;
        bp.r[kBpGenMode] = c.cull << 14;
        EXPECT_EQ(culled_away(bp.r, c.primitive), c.dropped) << c.cull << " " << int(c.primitive);
        // For a dropped primitive the face has no meaning, so it is not asked for.
        if (!c.dropped) {
            EXPECT_EQ(gl_cull_face(bp.r, c.primitive), c.face) << c.cull << " " << int(c.primitive);
        }
    }
}

uint32_t scissor_reg(int x, int y) { return uint32_t(y) | uint32_t(x) << 12; }

TEST(DrawState, ScissorClampsToTheEfbAndDropsWhenEmpty) {
    // Right and bottom are inclusive, and the offset is subtracted before clamping and scaling. In
    // the fourth row x is (400 - 342) * 3 = 174 and the width (409 - 400 + 1) * 3 = 30. In the
    // third, left -42 clamps to 0, right to 640, and the height is 528 - 8 = 520.
    struct Case {
        int left, top, right, bottom, xoff, yoff, scale;
        Scissor want;
    } cases[] = {
        {342, 342, 342 + 639, 342 + 527, 342, 342, 1, {false, 0, 0, 640, 528}},
        {342, 342, 342 + 639, 342 + 527, 342, 342, 2, {false, 0, 0, 1280, 1056}},
        {300, 350, 2000, 2000, 342, 342, 1, {false, 0, 8, 640, 520}},   // clamped both sides
        {400, 400, 409, 419, 342, 342, 3, {false, 174, 174, 30, 60}},
        {100, 342, 300, 400, 342, 342, 1, {true, 0, 0, 0, 0}},           // left of the offset
        {500, 342, 499, 400, 342, 342, 1, {true, 0, 0, 0, 0}},           // right below left
        {10, 20, 10, 20, 0, 0, 1, {false, 10, 20, 1, 1}},
    };
    for (const Case& c : cases) {
        Bp bp;
        bp.r[kBpScissorTL] = scissor_reg(c.left, c.top);
        bp.r[kBpScissorBR] = scissor_reg(c.right, c.bottom);
        // The register stores half the offset, x in the low ten bits and y above them, so the
        // offsets in the table must be even.
        bp.r[kBpScissorOffset] = uint32_t(c.xoff / 2) | uint32_t(c.yoff / 2) << 10;
        Scissor s = draw_scissor(bp.r, c.scale);
        EXPECT_EQ(s.empty, c.want.empty) << c.left << "," << c.top;
        // The rectangle of an empty scissor is left unchecked; only the flag matters.
        if (!c.want.empty) {
            EXPECT_EQ(s.x, c.want.x);
            EXPECT_EQ(s.y, c.want.y);
            EXPECT_EQ(s.width, c.want.width);
            EXPECT_EQ(s.height, c.want.height);
        }
    }
}

TEST(DrawState, ScissorOffsetIsSigned) {
    Bp bp;
    // Each half is a ten-bit two's complement number: 0x3FF is -1 and 0x200 is -512, doubled to
    // give pixels.
    bp.r[kBpScissorOffset] = 0x3FFu | 0x200u << 10;  // -1, -512 halves
    ScissorOffset o = scissor_offset(bp.r);
    EXPECT_EQ(o.x, -2);
    EXPECT_EQ(o.y, -1024);
}

TEST(DrawState, ViewportFormula) {
    Bp bp;
    bp.r[kBpScissorOffset] = 171 | 171u << 10;  // 342, 342
    uint32_t xf[kXfFileWords] = {};
    xf[kXfViewport] = float_bits(320);
    xf[kXfViewport + 1] = float_bits(-240);  // a flipped y keeps its size
    xf[kXfViewport + 3] = float_bits(342 + 320);
    xf[kXfViewport + 4] = float_bits(342 + 240 + 10);
    // The corner is centre minus half size minus scissor offset, times the scale of 2: x = (662 -
    // 320 - 342) * 2 = 0 and y = (592 - 240 - 342) * 2 = 20. The size is twice the half size times
    // the scale, so 320 gives 1280 and -240 gives 960.
    Viewport v = draw_viewport(bp.r, xf, 2);
    EXPECT_FLOAT_EQ(v.x, 0);
    EXPECT_FLOAT_EQ(v.y, 20);
    EXPECT_FLOAT_EQ(v.width, 1280);
    EXPECT_FLOAT_EQ(v.height, 960);
}

TEST(DrawState, SamplerFromModeRegisters) {
    // The bias is a signed byte at bit 9 in steps of 1/32, so -64 means -2. The cast to uint8_t
    // keeps its sign bits from spilling into the fields above.
    uint32_t m0 = 1 | 2u << 2 | 1u << 4 | 6u << 5 | uint32_t(uint8_t(-64)) << 9;
    // Both LOD limits are in sixteenths: 8 is 0.5 and 40 is 2.5.
    uint32_t m1 = 8 | 40u << 8;
    SamplerParams p = sampler_params(m0, m1, 4);
    EXPECT_EQ(p.wrap_s, unsigned(GL_REPEAT));
    EXPECT_EQ(p.wrap_t, unsigned(GL_MIRRORED_REPEAT));
    EXPECT_EQ(p.mag, unsigned(GL_LINEAR));
    EXPECT_EQ(p.min, unsigned(GL_LINEAR_MIPMAP_LINEAR));
    EXPECT_FLOAT_EQ(p.lod_bias, -2.0f);
    EXPECT_FLOAT_EQ(p.min_lod, 0.5f);
    EXPECT_FLOAT_EQ(p.max_lod, 2.5f);
    EXPECT_FLOAT_EQ(p.anisotropy, 4.0f);
}

TEST(DrawState, UsedMapsFromEnabledOrdersAndIndirectStages) {
    Bp bp;
    // The field at bit 10 holds the number of stages less one, while the one at bit 16 holds the
    // indirect count as it is.
    bp.r[kBpGenMode] = 2u << 10 | 1u << 16;                 // three stages, one indirect stage
    // One register serves two stages, the second 12 bits up. Within each half the low bits name
    // the map and bit 6 enables it, so map 5 must not appear in the result.
    bp.r[kBpTevOrder0] = (1u << 6 | 2) | (0u << 6 | 5) << 12;  // stage 0 map 2 on, stage 1 map 5 off
    bp.r[kBpTevOrder0 + 1] = 1u << 6 | 3;                  // stage 2 map 3 on
    bp.r[kBpTevOrder0 + 2] = 1u << 6 | 7;                  // stage 4: not active
    // Here bit 6 is no enable flag but already belongs to indirect stage 1, which the count leaves
    // out.
    bp.r[kBpIndOrder] = 6 | 1u << 6;                        // indirect stage 0 map 6; stage 1 inactive
    EXPECT_EQ(used_maps(bp.r), 1u << 2 | 1u << 3 | 1u << 6);
}

TEST(DrawState, PsBlockLayout) {
    Bp bp;
    uint32_t xf[kXfFileWords] = {};
    int32_t reg[4][4] = {{1, 2, 3, 4}, {-5, 6, 7, 8}, {}, {}}, konst[4][4] = {{9, 10, 11, 12}};
    bp.r[kBpAlphaTest] = 0x20 | 0x40 << 8;
    bp.r[kBpConstAlpha] = 0x1AB;
    // Sizes are stored less one, so 63 and 31 stand for 64 and 32.
    bp.r[bp_map_reg(kBpTexSize, 5)] = 63 | 31u << 10;  // 64 x 32
    bp.r[kBpCoordScaleS0 + 2 * 5] = 0x1003F;          // 64, the high bits ignored
    // The coefficients are 11-bit signed values, so 0x7FF is -1. Register 3 is the first of matrix
    // 1, whose two rows land at 336 + 2 * 16 and 336 + 3 * 16.
    bp.r[kBpIndMtx0 + 3] = 0x7FF | 1u << 11 | 3u << 22;  // matrix 1: a = -1, row 1 a = 1, shift bits 3
    bp.r[kBpFogC] = 0;                                  // no fog: fog members stay zero
    // Left uninitialised: the zeros expected further down have to be written by fill_ps_block.
    uint8_t block[kPsBlockBytes];
    fill_ps_block(bp.r, xf, reg, konst, 2, block);
    auto i32 = [&](unsigned at) { int32_t v; memcpy(&v, block + at, 4); return v; };
    auto f32 = [&](unsigned at) { float v; memcpy(&v, block + at, 4); return v; };
    EXPECT_EQ(i32(16), -5);
    EXPECT_EQ(i32(64 + 12), 12);
    EXPECT_EQ(i32(128), 0x20);
    EXPECT_EQ(i32(132), 0x40);
    // Only the low eight bits of 0x1AB are the constant alpha; the ninth must not reach the
    // shader.
    EXPECT_EQ(i32(136), 0xAB);
    EXPECT_FLOAT_EQ(f32(144 + 5 * 16), 1.0f / (64 * 128));
    EXPECT_FLOAT_EQ(f32(144 + 5 * 16 + 4), 1.0f / (32 * 128));
    EXPECT_FLOAT_EQ(f32(144 + 5 * 16 + 8), 64 * 128);
    EXPECT_EQ(i32(336 + 2 * 16), -1);
    // The row's last word holds 17 less the shift bits, 14 here.
    EXPECT_EQ(i32(336 + 2 * 16 + 12), 17 - 3);
    EXPECT_EQ(i32(336 + 3 * 16), 1);
    // The fog part runs from 432 to the end of the 512-byte range, including the twelve range
    // coefficients at 464.
    for (unsigned at = 432; at < 512; at += 4) EXPECT_EQ(i32(at), 0) << at;

    bp.r[kBpFogC] = 4u << 21;
    bp.r[kBpFogColor] = 0x102030;
    // Coefficients are stored two to a register, 12 bits each, in units of 1/256: 0x100 is 1.0 and
    // 0x200 is 2.0.
    bp.r[kBpFogRangeK0 + 4] = 0x100 | 0x200u << 12;  // coefficients 8 and 9
    fill_ps_block(bp.r, xf, reg, konst, 2, block);
    EXPECT_EQ(i32(432 + 8), 0x102030);
    EXPECT_EQ(i32(432 + 12), 2);
    EXPECT_FLOAT_EQ(f32(464 + 32), 1.0f);
    EXPECT_FLOAT_EQ(f32(464 + 36), 2.0f);
    // There are ten coefficients but twelve slots, so the last value fills the remaining two.
    EXPECT_FLOAT_EQ(f32(464 + 40), 2.0f);  // the tenth repeated
    EXPECT_FLOAT_EQ(f32(464 + 44), 2.0f);
}

TEST(DrawState, RingMovesToTheNextRegionAcrossABoundary) {
    const uint64_t region = kRingRegionBytes;
    RingPlace p = ring_place(132 * 100, 132 * 10);
    EXPECT_FALSE(p.moved);
    EXPECT_EQ(p.offset, 132u * 100);
    // Just fits up to the boundary.
    uint64_t end = region / 132 * 132;
    // end is the last multiple of 132 inside the first region, so this piece finishes at or before
    // the boundary and stays where it is.
    p = ring_place(end - 132, 132);
    EXPECT_FALSE(p.moved);
    // Straddles 32 MiB: the third region's first multiple of 132 at or below its start + 128.
    uint64_t near = (2 * region) / 132 * 132 - 132;
    // The start is the second-last multiple of 132 below the boundary, so two strides cross it and
    // the whole piece has to move.
    p = ring_place(near, 132 * 2);
    EXPECT_TRUE(p.moved);
    EXPECT_EQ(p.region, 2u);
    // The new offset stays a multiple of 132, so it can still be expressed as a whole vertex
    // index. With 16 MiB regions it is 33554532, 100 bytes into the third region.
    EXPECT_EQ(p.offset, (2 * region + 128) / 132 * 132);
    EXPECT_LE(p.offset, 2 * region + 128);
    EXPECT_GT(p.offset + 132, 2 * region + 128);
    // From the last region back to the first.
    p = ring_place(4 * region - 132, 264);
    EXPECT_TRUE(p.moved);
    EXPECT_EQ(p.region, 0u);
    // The same rounding gives zero for the first region, because 128 / 132 is 0 in whole numbers.
    EXPECT_EQ(p.offset, 0u);
}

}  // namespace

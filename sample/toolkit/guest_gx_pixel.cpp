#include "sample/toolkit/guest_gx_pixel.h"

#include <cmath>

#include "sample/toolkit/guest_gx.h"

namespace guest::gx {
namespace {

uint32_t physical(uint32_t address) { return address & 0x1FFFFFFF; }

// The top 20 bits of a float, the form the fog registers take.
uint32_t float_high20(float f) { return bits(f) >> 12; }

// The BP register `reg` with only the bits of `mask` replaced by `value`.
void bp_load_masked(uint8_t reg, uint32_t mask, uint32_t value) {
    bp_mask(mask);
    bp_load(reg, value);
}

}  // namespace

void set_tev_color_op(uint32_t stage, const TevOp& op) {
    uint32_t v = bp::kColorD.with(0, op.d);
    v = bp::kColorC.with(v, op.c);
    v = bp::kColorB.with(v, op.b);
    v = bp::kColorA.with(v, op.a);
    v = bp::kCombinerSubtract.with(v, op.subtract);
    v = bp::kCombinerClamp.with(v, 1);
    v = bp::kCombinerScale.with(v, op.scale);
    bp_load(bp::tev_color_env(stage), bp::kCombinerDest.with(v, op.dest));
}

void set_tev_alpha_op(uint32_t stage, const TevOp& op) {
    uint32_t v = bp::kAlphaD.with(0, op.d);  // swap tables 0 for both the texture and the channel
    v = bp::kAlphaC.with(v, op.c);
    v = bp::kAlphaB.with(v, op.b);
    v = bp::kAlphaA.with(v, op.a);
    v = bp::kCombinerSubtract.with(v, op.subtract);
    v = bp::kCombinerClamp.with(v, 1);
    v = bp::kCombinerScale.with(v, op.scale);
    bp_load(bp::tev_alpha_env(stage), bp::kCombinerDest.with(v, op.dest));
}

void set_tev_order(uint32_t stage, uint32_t map, uint32_t coord, uint32_t channel) {
    const bool enable = map != kNoMap;
    uint32_t v = bp::tev_order_map(stage).with(0, enable ? map : 0);
    v = bp::tev_order_coord(stage).with(v, coord);
    v = bp::tev_order_enable(stage).with(v, enable);
    v = bp::tev_order_channel(stage).with(v, channel);
    bp_load_masked(bp::tev_order(stage), 0xFFFu << (12 * (stage & 1)), v);
}

namespace {

// TEV colour register pair k: (R, A) then (B, G); konst registers carry the konst bit.
void load_tev_pair(uint32_t k, uint32_t rgba, bool konst) {
    const uint32_t r = rgba >> 24, g = rgba >> 16 & 0xFF, b = rgba >> 8 & 0xFF, a = rgba & 0xFF;
    const uint8_t first = static_cast<uint8_t>(bp::kTevColorFirst + 2 * k);
    bp_load(first, bp::kTevKonst.with(bp::kTevHigh.with(bp::kTevLow.with(0, r), a), konst));
    bp_load(static_cast<uint8_t>(first + 1), bp::kTevKonst.with(bp::kTevHigh.with(bp::kTevLow.with(0, b), g), konst));
}

}  // namespace

void set_tev_register(uint32_t reg, uint32_t rgba) { load_tev_pair(reg, rgba, false); }
void set_tev_konst(uint32_t k, uint32_t rgba) { load_tev_pair(k, rgba, true); }

void set_tev_konst_selection(uint32_t stage, uint32_t color, uint32_t alpha) {
    const GxField c = bp::konst_color(stage), a = bp::konst_alpha(stage);
    bp_load_masked(bp::konst_selection(stage), c.mask() | a.mask(), a.with(c.with(0, color), alpha));
}

void set_gen_mode(uint32_t texgens, uint32_t channels, uint32_t tev_stages, uint32_t ind_stages, Cull cull) {
    uint32_t v = bp::kTexCoordCount.with(0, texgens);
    v = bp::kColorChannelCount.with(v, channels);
    v = bp::kTevStagesMinus1.with(v, tev_stages - 1);
    v = bp::kCullMode.with(v, cull);
    bp_load(bp::kGenMode, bp::kIndirectStageCount.with(v, ind_stages));
}

void set_ind_order(uint32_t ind, uint32_t map, uint32_t coord) {
    const GxField m = bp::ind_order_map(ind), c = bp::ind_order_coord(ind);
    bp_load_masked(bp::kIndOrder, m.mask() | c.mask(), c.with(m.with(0, map), coord));
}

void set_ind_scale(uint32_t ind, uint32_t scale_s, uint32_t scale_t) {
    const GxField s = bp::ind_scale_s(ind), t = bp::ind_scale_t(ind);
    bp_load_masked(bp::ind_scale(ind), s.mask() | t.mask(), t.with(s.with(0, scale_s), scale_t));
}

void set_ind_matrix(uint32_t m, const float rows[2][3], int exponent) {
    // Entries are signed 1.10 fixed point; the scale's exponent is stored
    // biased by 17, two bits in each of the three registers.
    const uint32_t scale = static_cast<uint32_t>(exponent + 17);
    const uint8_t regs[3] = {bp::ind_matrix_a(m), bp::ind_matrix_b(m), bp::ind_matrix_c(m)};
    for (unsigned column = 0; column < 3; ++column) {
        const auto fixed = [](float f) { return static_cast<uint32_t>(static_cast<int32_t>(std::lround(f * 1024)) & 0x7FF); };
        uint32_t v = bp::kIndMatrixRow0.with(0, fixed(rows[0][column]));
        v = bp::kIndMatrixRow1.with(v, fixed(rows[1][column]));
        bp_load(regs[column], bp::kIndMatrixScale.with(v, scale >> (2 * column) & 3));
    }
}

void set_ind_warp(uint32_t stage, uint32_t ind, uint32_t m) {
    constexpr uint32_t kFormat8Bit = 0;
    uint32_t v = bp::kIndStage.with(0, ind);
    v = bp::kIndFormat.with(v, kFormat8Bit);
    v = bp::kIndBiasS.with(v, 1);
    v = bp::kIndBiasT.with(v, 1);
    bp_load(bp::ind_command(stage), bp::kIndMatrix.with(v, m + 1));
}

void clear_ind(uint32_t stage) { bp_load(bp::ind_command(stage), 0); }

void set_z_mode(bool enable, Compare compare, bool update) {
    bp_load(bp::kZMode, bp::kZUpdate.with(bp::kZFunction.with(bp::kZEnable.with(0, enable), compare), update));
}

void set_alpha_compare(Compare compare, uint8_t reference) {
    uint32_t v = bp::kAlphaRef0.with(0, reference);
    v = bp::kAlphaFunc0.with(v, compare);
    v = bp::kAlphaFunc1.with(v, kAlways);  // logic "and" with a second test that always passes
    bp_load(bp::kAlphaTest, v);
}

void set_blend(bool enable, BlendFactor src, BlendFactor dst) {
    uint32_t v = bp::kBlendEnable.with(0, enable);
    v = bp::kColorUpdate.with(v, 1);
    v = bp::kAlphaUpdate.with(v, 1);
    v = bp::kBlendSrcFactor.with(v, src);
    bp_load(bp::kBlendMode, bp::kBlendDstFactor.with(v, dst));
}

void set_scissor(uint16_t x, uint16_t y, uint16_t width, uint16_t height) {
    bp_load(bp::kScissorTopLeft, bp::kScissorX.with(bp::kScissorY.with(0, y), x));
    bp_load(bp::kScissorBottomRight,
            bp::kScissorX.with(bp::kScissorY.with(0, y + height - 1u), x + width - 1u));
}

void set_fog(float start, float end, float near, float far, uint32_t rgb) {
    // The pixel engine turns screen depth z (0..1) back into eye distance as
    // A / (B - z) and subtracts C: with A and B of the projection and the
    // span, the result runs from 0 at `start` to 1 at `end`. B is kept as a
    // 24-bit magnitude with a shift, A divided by the same power of two.
    const float a = far * near / ((far - near) * (end - start));
    const float b = far / (far - near);
    const float c = start / (end - start);
    uint32_t shift = 1;
    while (b >= static_cast<float>(1u << shift)) ++shift;
    const auto magnitude = static_cast<uint32_t>(std::ldexp(b, 24 - static_cast<int>(shift)));
    constexpr uint32_t kLinear = 2;
    bp_load(bp::kFogA, float_high20(std::ldexp(a, -static_cast<int>(shift))));
    bp_load(bp::kFogBMagnitude, magnitude);
    bp_load(bp::kFogBShift, bp::kFogBShiftValue.with(0, shift));
    bp_load(bp::kFogC, bp::kFogType.with(float_high20(c), kLinear));
    bp_load(bp::kFogColor, bp::kFogColorValue.with(0, rgb));
}

void fog_off() { bp_load(bp::kFogC, 0); }

void copy_to_texture(uint16_t x, uint16_t y, uint16_t width, uint16_t height, uint32_t texture, bool half,
                     bool clear) {
    constexpr uint32_t kCopyRgb565 = 4;
    bp_load(bp::kCopySource, bp::kCopyY.with(bp::kCopyX.with(0, x), y));
    bp_load(bp::kCopySize, bp::kCopyHeightMinus1.with(bp::kCopyWidthMinus1.with(0, width - 1u), height - 1u));
    bp_load(bp::kCopyDestination, physical(texture) >> 5);
    uint32_t v = bp::kCopyFormatLow.with(0, kCopyRgb565 & 7);
    v = bp::kCopyFormatHigh.with(v, kCopyRgb565 >> 3);
    v = bp::kCopyHalfSize.with(v, half);
    bp_load(bp::kCopyExecute, bp::kCopyClear.with(v, clear));
}

}  // namespace guest::gx

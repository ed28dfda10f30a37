// Pixel-engine and texture registers to OpenGL state.
#include "video/draw_state.h"

#include <GL/glcorearb.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "video/gx_fields.h"

namespace {

// Primitive codes from here up have no front or back face, so the culling functions compare
// against this value.
constexpr uint8_t kFirstLinePrimitive = 0xA8;  // lines, line strips and points follow
constexpr unsigned kEfbWidth = 640, kEfbHeight = 528;

float as_float(uint32_t v) {
    float f;
    memcpy(&f, &v, 4);
    return f;
}

}  // namespace

// Masking to three bits keeps the lookup inside the table whatever the register holds; the other
// tables here do the same.
unsigned gl_depth_func(unsigned gx) {
    static const unsigned table[8] = {GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL, GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
    return table[gx & 7];
}

unsigned gl_logic_op(unsigned gx) {
    static const unsigned table[16] = {GL_CLEAR, GL_AND, GL_AND_REVERSE, GL_COPY, GL_AND_INVERTED, GL_NOOP,
                                       GL_XOR, GL_OR, GL_NOR, GL_EQUIV, GL_INVERT, GL_OR_REVERSE,
                                       GL_COPY_INVERTED, GL_OR_INVERTED, GL_NAND, GL_SET};
    return table[gx & 15];
}

// The SRC1 factors take the fragment shader's second output, so the alpha used for blending can
// differ from the alpha written. Without alpha in the EFB, destination alpha counts as 1:
// GL_DST_ALPHA becomes GL_ONE and its complement GL_ZERO.
unsigned gl_src_factor(unsigned gx, bool efb_has_alpha) {
    static const unsigned table[8] = {GL_ZERO, GL_ONE, GL_DST_COLOR, GL_ONE_MINUS_DST_COLOR,
                                      GL_SRC1_ALPHA, GL_ONE_MINUS_SRC1_ALPHA, GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA};
    unsigned f = table[gx & 7];
    if (!efb_has_alpha && f == GL_DST_ALPHA) return GL_ONE;
    if (!efb_has_alpha && f == GL_ONE_MINUS_DST_ALPHA) return GL_ZERO;
    return f;
}

// Unlike the source table, entries 2 and 3 mean the source colour here, so the two tables cannot
// be merged.
unsigned gl_dst_factor(unsigned gx, bool efb_has_alpha) {
    static const unsigned table[8] = {GL_ZERO, GL_ONE, GL_SRC1_COLOR, GL_ONE_MINUS_SRC1_COLOR,
                                      GL_SRC1_ALPHA, GL_ONE_MINUS_SRC1_ALPHA, GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA};
    unsigned f = table[gx & 7];
    if (!efb_has_alpha && f == GL_DST_ALPHA) return GL_ONE;
    if (!efb_has_alpha && f == GL_ONE_MINUS_DST_ALPHA) return GL_ZERO;
    return f;
}

// The fourth value, 3, is treated as repeat, the same as 1.
unsigned gl_wrap(unsigned gx) {
    static const unsigned table[4] = {GL_CLAMP_TO_EDGE, GL_REPEAT, GL_MIRRORED_REPEAT, GL_REPEAT};
    return table[gx & 3];
}

// Bit 2 chooses linear filtering within a level and the low two bits the mipmap mode; mode 3 is
// treated as no mipmaps.
unsigned gl_min_filter(unsigned gx) {
    static const unsigned table[8] = {GL_NEAREST, GL_NEAREST_MIPMAP_NEAREST, GL_NEAREST_MIPMAP_LINEAR, GL_NEAREST,
                                      GL_LINEAR, GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR};
    return table[gx & 7];
}

bool efb_has_alpha(const uint32_t* bp) { return bp::kPixelFormat.of(bp[kBpPixelFormat]) == 1; }

// Cull mode 3 drops both faces, so polygons can be skipped altogether, but lines and points must
// still be drawn.
bool culled_away(const uint32_t* bp, uint8_t primitive) {
    return primitive < kFirstLinePrimitive && gen_cull(bp[kBpGenMode]) == 3;
}

// Returns 0 when culling is to stay off, which is also the answer for lines and points.
unsigned gl_cull_face(const uint32_t* bp, uint8_t primitive) {
    unsigned c = gen_cull(bp[kBpGenMode]);
    if (primitive >= kFirstLinePrimitive || c == 0) return 0;
    return c == 1 ? GL_BACK : c == 2 ? GL_FRONT : GL_FRONT_AND_BACK;
}

// The register stores signed offsets in units of two pixels: a field of 171 means 342.
ScissorOffset scissor_offset(const uint32_t* bp) {
    uint32_t v = bp[kBpScissorOffset];
    return {bp::kScissorOffsetX.signed_of(v) * 2, bp::kScissorOffsetY.signed_of(v) * 2};
}

// The registers hold half extents and a centre that includes the scissor offset. With half width
// 320, centre 662 and offset 342, the left edge is 662 - 320 - 342 = 0 and the width 640, both
// then multiplied by scale. The extents lose their sign because OpenGL rejects a negative viewport
// size.
Viewport draw_viewport(const uint32_t* bp, const uint32_t* xf, int scale) {
    float wd = std::fabs(as_float(xf[kXfViewport])), ht = std::fabs(as_float(xf[kXfViewport + 1]));
    float xorig = as_float(xf[kXfViewport + 3]), yorig = as_float(xf[kXfViewport + 4]);
    ScissorOffset off = scissor_offset(bp);
    float s = float(scale);
    return {s * (xorig - wd - float(off.x)), s * (yorig - ht - float(off.y)), s * 2 * wd, s * 2 * ht};
}

// Both corners are inclusive, hence the + 1. Left 342 and right 981 with offset 342 give 0 to 639,
// a width of 640. Clamping to the EFB comes before scaling, so its limits stay in unscaled pixels.
Scissor draw_scissor(const uint32_t* bp, int scale) {
    ScissorOffset off = scissor_offset(bp);
    uint32_t tl = bp[kBpScissorTL], br = bp[kBpScissorBR];
    int x0 = std::max(int(bp::kScissorX.of(tl)) - off.x, 0), y0 = std::max(int(bp::kScissorY.of(tl)) - off.y, 0);
    int x1 = std::min(int(bp::kScissorX.of(br)) - off.x, int(kEfbWidth - 1));
    int y1 = std::min(int(bp::kScissorY.of(br)) - off.y, int(kEfbHeight - 1));
    // Reports an empty rectangle by flag, since the sizes below would be zero or negative. Equal
    // corners are not empty: they cover one pixel.
    if (x1 < x0 || y1 < y0) return {true, 0, 0, 0, 0};
    return {false, scale * x0, scale * y0, scale * (x1 - x0 + 1), scale * (y1 - y0 + 1)};
}

DepthState depth_state(const uint32_t* bp) {
    uint32_t z = bp[kBpZMode];
    return {bp::kZEnable.of(z) != 0, gl_depth_func(bp::kZFunction.of(z)), bp::kZUpdate.of(z) != 0};
}

// An alpha write is let through only if the EFB format stores alpha.
ColorMask color_mask(const uint32_t* bp) {
    uint32_t b = bp[kBpBlendMode];
    return {bp::kColorUpdate.of(b) != 0, bp::kAlphaUpdate.of(b) != 0 && efb_has_alpha(bp)};
}

// Blending takes precedence: the logic op is looked at only when blending is off. With neither,
// everything stays zero.
BlendState blend_state(const uint32_t* bp) {
    uint32_t b = bp[kBpBlendMode];
    BlendState s{};
    if (bp::kBlendEnable.of(b)) {
        s.blend = true;
        // Subtract computes destination minus source and ignores the factor fields of the
        // register.
        if (bp::kBlendSubtract.of(b)) {
            s.equation = GL_FUNC_REVERSE_SUBTRACT;
            s.src = s.dst = GL_ONE;
        } else {
            bool alpha = efb_has_alpha(bp);
            s.equation = GL_FUNC_ADD;
            s.src = gl_src_factor(bp::kBlendSrcFactor.of(b), alpha);
            s.dst = gl_dst_factor(bp::kBlendDstFactor.of(b), alpha);
        }
    } else if (bp::kLogicEnable.of(b)) {
        s.logic = true;
        s.logic_op = gl_logic_op(bp::kLogicOp.of(b));
    }
    return s;
}

// The LOD fields are fixed point: a bias of -16 is -16 / 32 = -0.5, and a limit of 40 is 40 / 16 =
// 2.5.
SamplerParams sampler_params(uint32_t mode0, uint32_t mode1, int aniso) {
    return {gl_wrap(bp::kWrapS.of(mode0)),
            gl_wrap(bp::kWrapT.of(mode0)),
            bp::kMagLinear.of(mode0) ? unsigned(GL_LINEAR) : unsigned(GL_NEAREST),
            gl_min_filter(bp::kMinFilter.of(mode0)),
            float(bp::kLodBias.signed_of(mode0)) / 32.0f,
            float(bp::kMinLod.of(mode1)) / 16.0f,
            float(bp::kMaxLod.of(mode1)) / 16.0f,
            float(aniso)};
}

// Returns one bit per texture map, so maps 0 and 3 give 0b1001. Maps read by several stages count
// once, and stages with texturing disabled add nothing.
unsigned used_maps(const uint32_t* bp) {
    uint32_t gen = bp[kBpGenMode];
    unsigned maps = 0;
    for (unsigned n = 0; n < gen_stages(gen); n++) {
        uint32_t t = bp[bp::tev_order(n)];
        if (bp::tev_order_enable(n).of(t)) maps |= 1u << bp::tev_order_map(n).of(t);
    }
    // Indirect stages have no enable bit of their own; the count decides. The cap at 4 keeps
    // ind_order_map within its four entries if the count field holds more.
    for (unsigned j = 0; j < gen_ind_stages(gen) && j < 4; j++) maps |= 1u << bp::ind_order_map(j).of(bp[kBpIndOrder]);
    return maps;
}

void fill_ps_block(const uint32_t* bp, const uint32_t* xf, const int32_t tev_reg[4][4],
                   const int32_t tev_konst[4][4], int scale, uint8_t out[kPsBlockBytes]) {
    // std140 offsets of the PS block's members.
    struct Block {
        int32_t reg[4][4];
        int32_t konst[4][4];
        int32_t alpha[4];
        float texdim[8][4];
        int32_t indscale[4][4];
        int32_t indmtx[6][4];
        int32_t fogi[4];
        float fogf[4];
        float fogk[3][4];
    } b{};
    // Catches a change of size only: swapped members of equal size would pass, so the order must
    // be kept in step with the shader's block.
    static_assert(sizeof(Block) == kPsBlockBytes);
    memcpy(b.reg, tev_reg, sizeof b.reg);
    memcpy(b.konst, tev_konst, sizeof b.konst);
    uint32_t at = bp[kBpAlphaTest];
    b.alpha[0] = int32_t(bp::kAlphaRef0.of(at));
    b.alpha[1] = int32_t(bp::kAlphaRef1.of(at));
    b.alpha[2] = int32_t(bp::kConstantAlphaValue.of(bp[kBpConstAlpha]));
    for (unsigned i = 0; i < 8; i++) {
        uint32_t size = bp[bp_map_reg(kBpTexSize, i)];
        // A reciprocal for coordinates that count 128 steps per texel: a 256-wide texture stores
        // 255 and gives 1 / 32768, so coordinate 16384 maps to 0.5.
        b.texdim[i][0] = 1.0f / float((bp::kWidthMinus1.of(size) + 1) * 128);
        b.texdim[i][1] = 1.0f / float((bp::kHeightMinus1.of(size) + 1) * 128);
        b.texdim[i][2] = float((bp::kTexCoordScale.of(bp[bp::tex_coord_scale_s(i)]) + 1) * 128);
        b.texdim[i][3] = float((bp::kTexCoordScale.of(bp[bp::tex_coord_scale_t(i)]) + 1) * 128);
    }
    for (unsigned j = 0; j < 4; j++) {
        uint32_t v = bp[bp::ind_scale(j)];
        b.indscale[j][0] = int32_t(bp::ind_scale_s(j).of(v));
        b.indscale[j][1] = int32_t(bp::ind_scale_t(j).of(v));
    }
    for (unsigned m = 0; m < 3; m++) {
        uint32_t a = bp[kBpIndMtx0 + 3 * m], bb = bp[kBpIndMtx0 + 3 * m + 1], c = bp[kBpIndMtx0 + 3 * m + 2];
        const GxField& sc = bp::kIndMatrixScale;
        // The scale is split over the three registers, two bits in each, lowest first. Fields 1, 0
        // and 1 give 1 | 0 | 16 = 17 and a shift of 0; a larger scale makes the shift negative.
        int32_t shift = 17 - int32_t(sc.of(a) | sc.of(bb) << 2 | sc.of(c) << 4);
        int32_t* row0 = b.indmtx[2 * m];
        int32_t* row1 = b.indmtx[2 * m + 1];
        const GxField &r0 = bp::kIndMatrixRow0, &r1 = bp::kIndMatrixRow1;
        // Each register holds one matrix column, so a row is gathered from all three. Both rows
        // carry the shift in their fourth element.
        row0[0] = r0.signed_of(a), row0[1] = r0.signed_of(bb), row0[2] = r0.signed_of(c), row0[3] = shift;
        row1[0] = r1.signed_of(a), row1[1] = r1.signed_of(bb), row1[2] = r1.signed_of(c), row1[3] = shift;
    }
    // With fog type 0 all fog members keep the zeros they were initialised with.
    if (bp::kFogType.of(bp[kBpFogC]) != 0) {
        b.fogi[0] = int32_t(bp[kBpFogBMagnitude] & bp::kValueMask);
        b.fogi[1] = int32_t(bp::kFogBShiftValue.of(bp[kBpFogBShift]));
        b.fogi[2] = int32_t(bp::kFogColorValue.of(bp[kBpFogColor]));
        b.fogi[3] = scale;
        // The low 20 bits are the top of an IEEE float: sign, exponent and 11 mantissa bits.
        // Shifting by 12 puts them in place and pushes out the other fields: 0x3F800 becomes
        // 0x3F800000, which is 1.0.
        b.fogf[0] = as_float(bp[kBpFogA] << 12);
        b.fogf[1] = as_float(bp[kBpFogC] << 12);
        // The centre includes the scissor offset, like the viewport centre, and loses it here.
        b.fogf[2] = float(int(bp::kFogRangeCentre.of(bp[kBpFogRange])) - scissor_offset(bp).x);
        b.fogf[3] = std::fabs(as_float(xf[kXfViewport]));
        float k[12];
        for (unsigned i = 0; i < 5; i++) {
            k[2 * i] = float(bp::kFogRangeKLow.of(bp[kBpFogRangeK0 + i])) / 256.0f;
            k[2 * i + 1] = float(bp::kFogRangeKHigh.of(bp[kBpFogRangeK0 + i])) / 256.0f;
        }
        // Five registers give ten factors; the last is repeated to fill the third vec4.
        k[10] = k[11] = k[9];
        memcpy(b.fogk, k, sizeof k);
    }
    memcpy(out, &b, kPsBlockBytes);
}

// Keeps a piece of data inside one ring region. If it would cross the end, it moves to the start
// of the next region, wrapping after the last, and the flag tells the caller so.
RingPlace ring_place(uint64_t offset, uint64_t bytes) {
    uint64_t region = offset / kRingRegionBytes;
    // Zero bytes are handled first, because offset + bytes - 1 would then fall before the offset
    // and might name the previous region.
    if (bytes == 0 || (offset + bytes - 1) / kRingRegionBytes == region) return {offset, false, unsigned(region)};
    unsigned next = unsigned((region + 1) % kRingRegions);
    // Rounds the start up to a multiple of 132. Adding 128 is enough for starts that are multiples
    // of 4: 256 becomes 384 / 132 * 132 = 264, and 264 stays 264.
    uint64_t start = (uint64_t(next) * kRingRegionBytes + 128) / 132 * 132;
    return {start, true, next};
}

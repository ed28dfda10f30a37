// Pixel-engine and texture registers to OpenGL state.
#include "video/draw_state.h"

#include <GL/glcorearb.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "video/gx_fields.h"

namespace {

constexpr uint8_t kFirstLinePrimitive = 0xA8;  // lines, line strips and points follow
constexpr unsigned kEfbWidth = 640, kEfbHeight = 528;

float as_float(uint32_t v) {
    float f;
    memcpy(&f, &v, 4);
    return f;
}

}  // namespace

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

unsigned gl_src_factor(unsigned gx, bool efb_has_alpha) {
    static const unsigned table[8] = {GL_ZERO, GL_ONE, GL_DST_COLOR, GL_ONE_MINUS_DST_COLOR,
                                      GL_SRC1_ALPHA, GL_ONE_MINUS_SRC1_ALPHA, GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA};
    unsigned f = table[gx & 7];
    if (!efb_has_alpha && f == GL_DST_ALPHA) return GL_ONE;
    if (!efb_has_alpha && f == GL_ONE_MINUS_DST_ALPHA) return GL_ZERO;
    return f;
}

unsigned gl_dst_factor(unsigned gx, bool efb_has_alpha) {
    static const unsigned table[8] = {GL_ZERO, GL_ONE, GL_SRC1_COLOR, GL_ONE_MINUS_SRC1_COLOR,
                                      GL_SRC1_ALPHA, GL_ONE_MINUS_SRC1_ALPHA, GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA};
    unsigned f = table[gx & 7];
    if (!efb_has_alpha && f == GL_DST_ALPHA) return GL_ONE;
    if (!efb_has_alpha && f == GL_ONE_MINUS_DST_ALPHA) return GL_ZERO;
    return f;
}

unsigned gl_wrap(unsigned gx) {
    static const unsigned table[4] = {GL_CLAMP_TO_EDGE, GL_REPEAT, GL_MIRRORED_REPEAT, GL_REPEAT};
    return table[gx & 3];
}

unsigned gl_min_filter(unsigned gx) {
    static const unsigned table[8] = {GL_NEAREST, GL_NEAREST_MIPMAP_NEAREST, GL_NEAREST_MIPMAP_LINEAR, GL_NEAREST,
                                      GL_LINEAR, GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR};
    return table[gx & 7];
}

bool efb_has_alpha(const uint32_t* bp) { return bits(bp[kBpPixelFormat], 0, 3) == 1; }

bool culled_away(const uint32_t* bp, uint8_t primitive) {
    return primitive < kFirstLinePrimitive && gen_cull(bp[kBpGenMode]) == 3;
}

unsigned gl_cull_face(const uint32_t* bp, uint8_t primitive) {
    unsigned c = gen_cull(bp[kBpGenMode]);
    if (primitive >= kFirstLinePrimitive || c == 0) return 0;
    return c == 1 ? GL_BACK : c == 2 ? GL_FRONT : GL_FRONT_AND_BACK;
}

ScissorOffset scissor_offset(const uint32_t* bp) {
    uint32_t v = bp[kBpScissorOffset];
    return {sbits(v, 0, 10) * 2, sbits(v, 10, 10) * 2};
}

Viewport draw_viewport(const uint32_t* bp, const uint32_t* xf, int scale) {
    float wd = std::fabs(as_float(xf[kXfViewport])), ht = std::fabs(as_float(xf[kXfViewport + 1]));
    float xorig = as_float(xf[kXfViewport + 3]), yorig = as_float(xf[kXfViewport + 4]);
    ScissorOffset off = scissor_offset(bp);
    float s = float(scale);
    return {s * (xorig - wd - float(off.x)), s * (yorig - ht - float(off.y)), s * 2 * wd, s * 2 * ht};
}

Scissor draw_scissor(const uint32_t* bp, int scale) {
    ScissorOffset off = scissor_offset(bp);
    uint32_t tl = bp[kBpScissorTL], br = bp[kBpScissorBR];
    int x0 = std::max(int(bits(tl, 12, 11)) - off.x, 0), y0 = std::max(int(bits(tl, 0, 11)) - off.y, 0);
    int x1 = std::min(int(bits(br, 12, 11)) - off.x, int(kEfbWidth - 1));
    int y1 = std::min(int(bits(br, 0, 11)) - off.y, int(kEfbHeight - 1));
    if (x1 < x0 || y1 < y0) return {true, 0, 0, 0, 0};
    return {false, scale * x0, scale * y0, scale * (x1 - x0 + 1), scale * (y1 - y0 + 1)};
}

DepthState depth_state(const uint32_t* bp) {
    uint32_t z = bp[kBpZMode];
    return {bits(z, 0, 1) != 0, gl_depth_func(bits(z, 1, 3)), bits(z, 4, 1) != 0};
}

ColorMask color_mask(const uint32_t* bp) {
    uint32_t b = bp[kBpBlendMode];
    return {bits(b, kBlendColorUpdate, 1) != 0, bits(b, kBlendAlphaUpdate, 1) != 0 && efb_has_alpha(bp)};
}

BlendState blend_state(const uint32_t* bp) {
    uint32_t b = bp[kBpBlendMode];
    BlendState s{};
    if (bits(b, kBlendEnable, 1)) {
        s.blend = true;
        if (bits(b, kBlendSubtract, 1)) {
            s.equation = GL_FUNC_REVERSE_SUBTRACT;
            s.src = s.dst = GL_ONE;
        } else {
            bool alpha = efb_has_alpha(bp);
            s.equation = GL_FUNC_ADD;
            s.src = gl_src_factor(bits(b, kBlendSrcFactor, 3), alpha);
            s.dst = gl_dst_factor(bits(b, kBlendDstFactor, 3), alpha);
        }
    } else if (bits(b, kBlendLogicEnable, 1)) {
        s.logic = true;
        s.logic_op = gl_logic_op(bits(b, kBlendLogicOp, 4));
    }
    return s;
}

SamplerParams sampler_params(uint32_t mode0, uint32_t mode1, int aniso) {
    return {gl_wrap(bits(mode0, 0, 2)),
            gl_wrap(bits(mode0, 2, 2)),
            bits(mode0, 4, 1) ? unsigned(GL_LINEAR) : unsigned(GL_NEAREST),
            gl_min_filter(bits(mode0, 5, 3)),
            float(sbits(mode0, 9, 8)) / 32.0f,
            float(bits(mode1, 0, 8)) / 16.0f,
            float(bits(mode1, 8, 8)) / 16.0f,
            float(aniso)};
}

unsigned used_maps(const uint32_t* bp) {
    uint32_t gen = bp[kBpGenMode];
    unsigned maps = 0;
    for (unsigned n = 0; n < gen_stages(gen); n++) {
        uint32_t t = tev_order(bp, n);
        if (bits(t, 6, 1)) maps |= 1u << bits(t, 0, 3);
    }
    for (unsigned j = 0; j < gen_ind_stages(gen) && j < 4; j++) maps |= 1u << bits(bp[kBpIndOrder], 6 * j, 3);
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
    static_assert(sizeof(Block) == kPsBlockBytes);
    memcpy(b.reg, tev_reg, sizeof b.reg);
    memcpy(b.konst, tev_konst, sizeof b.konst);
    uint32_t at = bp[kBpAlphaTest];
    b.alpha[0] = int32_t(bits(at, 0, 8));
    b.alpha[1] = int32_t(bits(at, 8, 8));
    b.alpha[2] = int32_t(bits(bp[kBpConstAlpha], 0, 8));
    for (unsigned i = 0; i < 8; i++) {
        uint32_t size = bp[bp_map_reg(kBpTexSize, i)];
        b.texdim[i][0] = 1.0f / float((bits(size, 0, 10) + 1) * 128);
        b.texdim[i][1] = 1.0f / float((bits(size, 10, 10) + 1) * 128);
        b.texdim[i][2] = float(((bp[kBpCoordScaleS0 + 2 * i] & 0xFFFF) + 1) * 128);
        b.texdim[i][3] = float(((bp[kBpCoordScaleS0 + 2 * i + 1] & 0xFFFF) + 1) * 128);
    }
    for (unsigned j = 0; j < 4; j++) {
        uint32_t v = bp[kBpIndScale0 + j / 2] >> (j & 1 ? 8 : 0);
        b.indscale[j][0] = int32_t(bits(v, 0, 4));
        b.indscale[j][1] = int32_t(bits(v, 4, 4));
    }
    for (unsigned m = 0; m < 3; m++) {
        uint32_t a = bp[kBpIndMtx0 + 3 * m], bb = bp[kBpIndMtx0 + 3 * m + 1], c = bp[kBpIndMtx0 + 3 * m + 2];
        int32_t shift = 17 - int32_t(bits(a, 22, 2) | bits(bb, 22, 2) << 2 | bits(c, 22, 2) << 4);
        int32_t* row0 = b.indmtx[2 * m];
        int32_t* row1 = b.indmtx[2 * m + 1];
        row0[0] = sbits(a, 0, 11), row0[1] = sbits(bb, 0, 11), row0[2] = sbits(c, 0, 11), row0[3] = shift;
        row1[0] = sbits(a, 11, 11), row1[1] = sbits(bb, 11, 11), row1[2] = sbits(c, 11, 11), row1[3] = shift;
    }
    if (bits(bp[kBpFogC], 21, 3) != 0) {
        b.fogi[0] = int32_t(bp[kBpFogBMagnitude] & 0xFFFFFF);
        b.fogi[1] = int32_t(bp[kBpFogBShift] & 0x1F);
        b.fogi[2] = int32_t(bp[kBpFogColor] & 0xFFFFFF);
        b.fogi[3] = scale;
        b.fogf[0] = as_float(bp[kBpFogA] << 12);
        b.fogf[1] = as_float(bp[kBpFogC] << 12);
        b.fogf[2] = float(int(bits(bp[kBpFogRange], 0, 10)) - scissor_offset(bp).x);
        b.fogf[3] = std::fabs(as_float(xf[kXfViewport]));
        float k[12];
        for (unsigned i = 0; i < 5; i++) {
            k[2 * i] = float(bits(bp[kBpFogRangeK0 + i], 0, 12)) / 256.0f;
            k[2 * i + 1] = float(bits(bp[kBpFogRangeK0 + i], 12, 12)) / 256.0f;
        }
        k[10] = k[11] = k[9];
        memcpy(b.fogk, k, sizeof k);
    }
    memcpy(out, &b, kPsBlockBytes);
}

RingPlace ring_place(uint64_t offset, uint64_t bytes) {
    uint64_t region = offset / kRingRegionBytes;
    if (bytes == 0 || (offset + bytes - 1) / kRingRegionBytes == region) return {offset, false, unsigned(region)};
    unsigned next = unsigned((region + 1) % kRingRegions);
    uint64_t start = (uint64_t(next) * kRingRegionBytes + 128) / 132 * 132;
    return {start, true, next};
}

// The BP and XF registers the renderer reads to build programs and draw
// state: addresses and field readers. (Kept with the renderer until the
// register vocabulary of the graphics front end names them.)
#pragma once

#include <cstdint>

// Bits [lo, lo + n) of v.
constexpr uint32_t bits(uint32_t v, unsigned lo, unsigned n) { return v >> lo & ((1u << n) - 1); }
// An n-bit two's-complement field read as a signed number.
constexpr int32_t sbits(uint32_t v, unsigned lo, unsigned n) {
    return int32_t(bits(v, lo, n) << (32 - n)) >> (32 - n);
}

// BP registers.
enum : uint16_t {
    kBpGenMode = 0x00,        // coordinates 0-3, TEV stages - 1 10-13, indirect stages 16-18, cull 14-15
    kBpIndMtx0 = 0x06,        // three per indirect matrix
    kBpIndCmd0 = 0x10,        // one per TEV stage
    kBpScissorTL = 0x20,      // y 0-10, x 12-22
    kBpScissorBR = 0x21,
    kBpIndScale0 = 0x25,      // stages 0-1
    kBpIndScale1 = 0x26,      // stages 2-3
    kBpIndOrder = 0x27,       // 6 bits per indirect stage: map 0-2, coordinate 3-5
    kBpTevOrder0 = 0x28,      // two stages per register, 12 bits each
    kBpCoordScaleS0 = 0x30,   // + 2i; t at 0x31 + 2i
    kBpZMode = 0x40,          // test 0, function 1-3, write 4
    kBpBlendMode = 0x41,
    kBpConstAlpha = 0x42,     // value 0-7, enable 8
    kBpPixelFormat = 0x43,    // format 0-2
    kBpScissorOffset = 0x59,  // x 0-9, y 10-19, halved
    kBpTexMode0 = 0x80,       // maps 0-3; maps 4-7 at 0xA0
    kBpTexMode1 = 0x84,       // maps 0-3; maps 4-7 at 0xA4
    kBpTexSize = 0x88,        // maps 0-3; maps 4-7 at 0xA8
    kBpTevColor0 = 0xC0,      // colour combiner of stage n at 0xC0 + 2n
    kBpTevAlpha0 = 0xC1,      // alpha combiner of stage n at 0xC1 + 2n
    kBpFogRange = 0xE8,       // centre 0-9, enable 10
    kBpFogRangeK0 = 0xE9,     // 0xE9-0xED, two 12-bit coefficients each
    kBpFogA = 0xEE,
    kBpFogBMagnitude = 0xEF,
    kBpFogBShift = 0xF0,
    kBpFogC = 0xF1,           // C 0-19 (float top bits), orthographic 20, type 21-23
    kBpFogColor = 0xF2,
    kBpAlphaTest = 0xF3,      // ref0 0-7, ref1 8-15, function0 16-18, function1 19-21, logic 22-23
    kBpZTex = 0xF4,
    kBpKonstSel0 = 0xF6,      // two stages per register; also the swap tables
};

// BP 0x41, the blend mode.
enum : unsigned {
    kBlendEnable = 0,
    kBlendLogicEnable = 1,
    kBlendColorUpdate = 3,
    kBlendAlphaUpdate = 4,
    kBlendDstFactor = 5,   // 3 bits
    kBlendSrcFactor = 8,   // 3 bits
    kBlendSubtract = 11,
    kBlendLogicOp = 12,    // 4 bits
};

// Texture map i's register: maps 0-3 at base + i, maps 4-7 at base + 0x20 + i - 4.
constexpr uint16_t bp_map_reg(uint16_t base, unsigned map) { return uint16_t(map < 4 ? base + map : base + 0x20 + map - 4); }

// XF registers and memory.
enum : uint16_t {
    kXfNormalMatrices = 0x400,
    kXfPostMatrices = 0x500,
    kXfLights = 0x600,         // 16 words per light
    kXfNumColors = 0x1009,
    kXfAmbient0 = 0x100A,
    kXfMaterial0 = 0x100C,
    kXfColorCtrl0 = 0x100E,
    kXfAlphaCtrl0 = 0x1010,
    kXfDualTex = 0x1012,
    kXfViewport = 0x101A,      // wd, ht, z range, xorig, yorig, far z
    kXfProjection = 0x1020,    // six floats, then the type
    kXfProjType = 0x1026,
    kXfNumTexGens = 0x103F,
    kXfTexGen0 = 0x1040,
    kXfDualTexGen0 = 0x1050,
    kXfFileWords = 0x1058,
};

// Counts of BP 0x00.
inline unsigned gen_coords(uint32_t gen) { return bits(gen, 0, 4); }
inline unsigned gen_stages(uint32_t gen) { return bits(gen, 10, 4) + 1; }
inline unsigned gen_ind_stages(uint32_t gen) { return bits(gen, 16, 3); }
inline unsigned gen_cull(uint32_t gen) { return bits(gen, 14, 2); }

// The TEV order of stage n (12 bits): map 0-2, coordinate 3-5, enable 6, channel 7-9.
inline uint32_t tev_order(const uint32_t* bp, unsigned n) { return bp[kBpTevOrder0 + n / 2] >> (n & 1 ? 12 : 0); }

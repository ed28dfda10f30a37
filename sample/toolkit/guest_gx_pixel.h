// The pixel half of the guest's graphics library: texture environment
// stages and their constants, indirect texturing, the alpha test, depth and
// blending, fog, and copies of the embedded frame buffer into textures.
#pragma once

#include <cstdint>

namespace guest::gx {

// Colour and alpha inputs of a TEV stage.
enum TevColorIn : uint32_t {
    kCPrev = 0, kAPrev = 1, kC0 = 2, kA0 = 3, kC1 = 4, kA1 = 5, kC2 = 6, kA2 = 7,
    kCTex = 8, kATex = 9, kCRas = 10, kARas = 11, kCOne = 12, kCHalf = 13, kCKonst = 14, kCZero = 15,
};
enum TevAlphaIn : uint32_t {
    kAlphaPrev = 0, kAlpha0 = 1, kAlpha1 = 2, kAlpha2 = 3, kAlphaTex = 4, kAlphaRas = 5, kAlphaKonst = 6, kAlphaZero = 7,
};
enum TevDest : uint32_t { kPrev = 0, kReg0 = 1, kReg1 = 2, kReg2 = 3 };
enum TevScale : uint32_t { kScale1 = 0, kScale2 = 1, kScale4 = 2, kHalve = 3 };

// d + (1 - c) a + c b, then bias, subtraction, scale and clamp, into `dest`.
struct TevOp {
    uint32_t a, b, c, d;
    bool subtract = false;
    TevScale scale = kScale1;
    TevDest dest = kPrev;
};
void set_tev_color_op(uint32_t stage, const TevOp& op);
void set_tev_alpha_op(uint32_t stage, const TevOp& op);
// TEV order with a colour channel: stage samples `map` at `coord` (map 0xFF: none).
constexpr uint32_t kNoMap = 0xFF;
void set_tev_order(uint32_t stage, uint32_t map, uint32_t coord, uint32_t channel);
// Register `reg` (1-3: c0-c2) and konst colour `k` (0-3), 0xRRGGBBAA.
void set_tev_register(uint32_t reg, uint32_t rgba);
void set_tev_konst(uint32_t k, uint32_t rgba);
// Which konst the stage's konst inputs read: 12 + k for konst colour k, 28 + k
// for its alpha; 0 for 1, 4 for 1/2.
constexpr uint32_t konst_color(uint32_t k) { return 12 + k; }
constexpr uint32_t konst_alpha(uint32_t k) { return 28 + k; }
void set_tev_konst_selection(uint32_t stage, uint32_t color, uint32_t alpha);

// Generation mode with culling and indirect stages.
enum Cull : uint32_t { kCullNone = 0, kCullBack = 1, kCullFront = 2 };
void set_gen_mode(uint32_t texgens, uint32_t channels, uint32_t tev_stages, uint32_t ind_stages, Cull cull);

// Indirect texturing: indirect stage `ind` reads `map` at `coord`, its
// coordinate shifted right by `scale_s`/`scale_t` (0-9).
void set_ind_order(uint32_t ind, uint32_t map, uint32_t coord);
void set_ind_scale(uint32_t ind, uint32_t scale_s, uint32_t scale_t);
// Indirect matrix m (0-2): offsets = 2^exponent x (rows x the biased texel).
void set_ind_matrix(uint32_t m, const float rows[2][3], int exponent);
// TEV stage `stage` adds indirect stage `ind`'s 8-bit offsets through
// matrix `m` to its coordinate.
void set_ind_warp(uint32_t stage, uint32_t ind, uint32_t m);
void clear_ind(uint32_t stage);

// Pixel tests and blending.
enum Compare : uint32_t { kNever = 0, kLess = 1, kEqual = 2, kLEqual = 3, kGreater = 4, kNEqual = 5, kGEqual = 6, kAlways = 7 };
void set_z_mode(bool enable, Compare compare, bool update);
void set_alpha_compare(Compare compare, uint8_t reference);
enum BlendFactor : uint32_t { kZero = 0, kOne = 1, kSrcColor = 2, kInvSrcColor = 3, kSrcAlpha = 4, kInvSrcAlpha = 5 };
// Blending off: src and dst are ignored.
void set_blend(bool enable, BlendFactor src, BlendFactor dst);

// Draws reach only the EFB rectangle (x, y, width, height).
void set_scissor(uint16_t x, uint16_t y, uint16_t width, uint16_t height);

// Fog from eye distance `start` (none) to `end` (full), linear, for a
// perspective projection with these near and far planes; colour 0xRRGGBB.
void set_fog(float start, float end, float near, float far, uint32_t rgb);
void fog_off();

// Copies the EFB rectangle (x, y, width, height) into an RGB565 texture at
// `texture` (32-byte aligned), box-filtered to half size when `half`, and
// clears the copied part when `clear`.
void copy_to_texture(uint16_t x, uint16_t y, uint16_t width, uint16_t height, uint32_t texture, bool half,
                     bool clear);

}  // namespace guest::gx

// The BP and XF registers the renderer reads to build programs and draw
// state, under short names taken from the front end's vocabulary
// (gx/gx_registers.h); fields are read with that header's GxField readers.
#pragma once

#include <cstdint>

#include "gx/gx_registers.h"

// BP registers, by their names in the front end's vocabulary.
constexpr uint16_t kBpGenMode = bp::kGenMode;
constexpr uint16_t kBpIndMtx0 = bp::ind_matrix_a(0);    // three per indirect matrix
constexpr uint16_t kBpIndCmd0 = bp::ind_command(0);     // one per TEV stage
constexpr uint16_t kBpScissorTL = bp::kScissorTopLeft;
constexpr uint16_t kBpScissorBR = bp::kScissorBottomRight;
constexpr uint16_t kBpIndScale0 = bp::ind_scale(0);     // stages 0-1; 2-3 in the next
constexpr uint16_t kBpIndOrder = bp::kIndOrder;
constexpr uint16_t kBpTevOrder0 = bp::tev_order(0);
constexpr uint16_t kBpCoordScaleS0 = bp::tex_coord_scale_s(0);  // + 2i; t at + 2i + 1
constexpr uint16_t kBpZMode = bp::kZMode;
constexpr uint16_t kBpBlendMode = bp::kBlendMode;
constexpr uint16_t kBpConstAlpha = bp::kConstantAlpha;
constexpr uint16_t kBpPixelFormat = bp::kPeControl;
constexpr uint16_t kBpScissorOffset = bp::kScissorOffset;
constexpr uint16_t kBpTexMode0 = bp::kTexMode0;
constexpr uint16_t kBpTexMode1 = bp::kTexMode1;
constexpr uint16_t kBpTexSize = bp::kTexImage0;         // width - 1 0-9, height - 1 10-19
constexpr uint16_t kBpTevColor0 = bp::tev_color_env(0);  // stage n at + 2n
constexpr uint16_t kBpTevAlpha0 = bp::tev_alpha_env(0);
constexpr uint16_t kBpFogRange = bp::kFogRange;
constexpr uint16_t kBpFogRangeK0 = bp::kFogRangeK0;
constexpr uint16_t kBpFogA = bp::kFogA;
constexpr uint16_t kBpFogBMagnitude = bp::kFogBMagnitude;
constexpr uint16_t kBpFogBShift = bp::kFogBShift;
constexpr uint16_t kBpFogC = bp::kFogC;
constexpr uint16_t kBpFogColor = bp::kFogColor;
constexpr uint16_t kBpAlphaTest = bp::kAlphaTest;
constexpr uint16_t kBpZTex = bp::kZTexture;
constexpr uint16_t kBpKonstSel0 = bp::kKonstFirst;      // also the swap tables

// Texture map i's register of a group of four (maps 4-7 0x20 further).
constexpr uint16_t bp_map_reg(uint16_t base, unsigned map) { return bp::map_register(uint8_t(base), map); }

// XF registers and memory.
constexpr uint16_t kXfNumColors = xf::kColorChannels;
constexpr uint16_t kXfAmbient0 = xf::ambient(0);
constexpr uint16_t kXfMaterial0 = xf::material(0);
constexpr uint16_t kXfColorCtrl0 = xf::color_control(0);
constexpr uint16_t kXfAlphaCtrl0 = xf::alpha_control(0);
constexpr uint16_t kXfDualTex = xf::kDualTexTransform;
constexpr uint16_t kXfViewport = xf::kViewportWidth;   // wd, ht, z range, xorig, yorig, far z
constexpr uint16_t kXfProjection = xf::kProjection;    // six floats, then the type
constexpr uint16_t kXfProjType = xf::kProjectionType;
constexpr uint16_t kXfNumTexGens = xf::kTexGenCount;
constexpr uint16_t kXfTexGen0 = xf::tex_gen(0);
constexpr uint16_t kXfDualTexGen0 = xf::post_tex_gen(0);
constexpr uint16_t kXfFileWords = xf::kWords;

// Counts of BP 0x00.
inline unsigned gen_coords(uint32_t gen) { return bp::kTexCoordCount.of(gen); }
inline unsigned gen_stages(uint32_t gen) { return bp::kTevStagesMinus1.of(gen) + 1; }
inline unsigned gen_ind_stages(uint32_t gen) { return bp::kIndirectStageCount.of(gen); }
inline unsigned gen_cull(uint32_t gen) { return bp::kCullMode.of(gen); }


/*
 * Turns matrices, projections, lights and channel settings into register words and sends them to
 * the graphics processor as load commands. Floats go out as their raw bits, in the order the
 * registers lie, through xf_load; load_word is its one-register form, and the current matrix
 * indices go through cp_load. No copy is kept here, so a setting can't be read back.
 */
#include "sample/toolkit/guest_gx_transform.h"

#include <cmath>

#include "sample/toolkit/guest_gx.h"

namespace guest::gx {
namespace {

uint32_t load_word(uint32_t address, uint32_t value) {
    xf_load(static_cast<uint16_t>(address), &value, 1);
    return value;
}

}  // namespace

// Slots count rows of four words: slot 30 starts 120 words in and the matrix fills slots 30 to 32,
// so matrices must lie at least three slots apart.
void load_matrix(uint32_t slot, const Mtx34& m) {
    uint32_t words[12];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) words[4 * r + c] = bits(m.m[r][c]);
    xf_load(static_cast<uint16_t>(xf::kMatrices + 4 * slot), words, 12);
}

// Rows here have three words, so slot 3 starts at word 9. The mask folds slots into 32 rows: slot
// 33 shares row 1.
void load_normal_matrix(uint32_t slot, const Mtx33& m) {
    uint32_t words[9];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) words[3 * r + c] = bits(m.m[r][c]);
    xf_load(static_cast<uint16_t>(xf::kNormalMatrices + 3 * (slot & 31)), words, 9);
}

void set_current_matrices(uint32_t pos, const uint32_t tex[4]) {
    uint32_t value = cp::kPositionMatrix.with(0, pos);
    for (unsigned k = 0; k < 4; ++k) value = cp::kTexMatrixA.next(k, 6).with(value, tex[k]);
    cp_load(cp::kMatrixIndexA, value);
}

// Multiplying by pi / 360 gives half the angle in radians. The depth terms put z / w at -1 on the
// near plane and 0 on the far one: near 1 and far 101 give -0.01 and -1.01. The final 0 selects
// perspective.
void set_perspective(float fovy_degrees, float aspect, float near, float far) {
    const float cot = 1.0f / std::tan(fovy_degrees * 3.14159265f / 360.0f);
    const uint32_t words[7] = {bits(cot / aspect), bits(0),
                               bits(cot),          bits(0),
                               bits(-near / (far - near)), bits(-far * near / (far - near)),
                               0};
    xf_load(xf::kProjection, words, 7);
}

// A left of 0 and right of 640 give 2 / 640 and -1, so x runs from -1 to 1. The final 1 selects
// orthographic.
void set_orthographic(float top, float bottom, float left, float right, float near, float far) {
    const uint32_t words[7] = {bits(2 / (right - left)), bits(-(right + left) / (right - left)),
                               bits(2 / (top - bottom)), bits(-(top + bottom) / (top - bottom)),
                               bits(-1 / (far - near)),  bits(-far / (far - near)),
                               1};
    xf_load(xf::kProjection, words, 7);
}

// set_gen_mode loads a channel count of its own, which has to agree with this one.
void set_channel_count(uint32_t count) {
    load_word(xf::kColorChannels, xf::kColorChannelCount.with(0, count));
}

void set_channel(uint32_t channel, const ChannelControl& colour, const ChannelControl& alpha) {
    const auto control = [](const ChannelControl& c) {
        uint32_t v = xf::kMaterialFromVertex.with(0, c.material_from_vertex);
        v = xf::kLightingEnable.with(v, c.lighting);
        // The mask is split over two fields: 0x81 gives 1 here and 8 in the next.
        v = xf::kLights0To3.with(v, c.lights & 0xF);
        v = xf::kLights4To7.with(v, c.lights >> 4);
        v = xf::kAmbientFromVertex.with(v, c.ambient_from_vertex);
        return xf::kDiffuseFunction.with(v, c.diffuse);
    };
    load_word(xf::color_control(channel), control(colour));
    load_word(xf::alpha_control(channel), control(alpha));
}

void set_ambient(uint32_t channel, uint32_t rgba) { load_word(xf::ambient(channel), rgba); }
void set_material(uint32_t channel, uint32_t rgba) { load_word(xf::material(channel), rgba); }

void set_light(uint32_t light, const float position[3], uint32_t rgba) {
    // Colour, then angle and distance attenuation as constants 1, then the
    // position and an unused direction.
    const uint32_t words[13] = {rgba,
                                bits(1), bits(0), bits(0),
                                bits(1), bits(0), bits(0),
                                bits(position[0]), bits(position[1]), bits(position[2]),
                                bits(0), bits(0), bits(0)};
    xf_load(static_cast<uint16_t>(xf::light(light) + xf::kLightColor), words, 13);
}

void set_tex_gen_count(uint32_t count) { load_word(xf::kTexGenCount, xf::kTexGenCountValue.with(0, count)); }

void set_tex_gen(uint32_t gen, uint32_t source) {
    constexpr uint32_t kSourcePosition = 0, kSourceCoordinate0 = 5;
    uint32_t value = 0;
    if (source == kFromPosition) {
        // A position needs its third component as well; coordinates go in with two.
        value = xf::kTexGenThreeInputs.with(xf::kTexGenSource.with(0, kSourcePosition), 1);
    } else {
        value = xf::kTexGenSource.with(0, kSourceCoordinate0 + source);
    }
    load_word(xf::tex_gen(gen), value);
}

}  // namespace guest::gx

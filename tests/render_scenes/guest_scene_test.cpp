// Golden frames of what games draw most, each a small scene written through
// the toolkit's GX library, replayed by the renderer and compared with its
// reference picture; a few pixels per scene are checked against what the
// feature must give, so a reference cannot quietly hold a wrong picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "sample/toolkit/guest_gx_pixel.h"
#include "sample/toolkit/guest_gx_transform.h"
#include "tests/render_scenes/guest_scene.h"

namespace {

using namespace guest;
using guest_scene::bind;
using guest_scene::kHeight;
using guest_scene::kSceneData;
using guest_scene::kWidth;
using guest_scene::rect;
using guest_scene::vertex;

constexpr uint32_t kTextureA = kSceneData, kTextureB = kSceneData + 0x10000, kCopy = kSceneData + 0x20000;

struct Rgb {
    int r, g, b;
};
Rgb at(const Picture& p, int x, int y) {
    const uint8_t* c = &p.rgba[(size_t(y) * p.width + x) * 4];
    return {c[0], c[1], c[2]};
}
bool near(Rgb a, Rgb b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}
std::string text(Rgb c) {
    char t[32];
    snprintf(t, sizeof t, "(%d, %d, %d)", c.r, c.g, c.b);
    return t;
}

// TEV stage `stage` passes the rasterised colour and alpha.
void pass_colour(uint32_t stage) {
    gx::set_tev_order(stage, gx::kNoMap, 0, bp::kChannelColor0);
    gx::set_tev_color_op(stage, {.a = gx::kCZero, .b = gx::kCZero, .c = gx::kCZero, .d = gx::kCRas});
    gx::set_tev_alpha_op(stage, {.a = gx::kAlphaZero, .b = gx::kAlphaZero, .c = gx::kAlphaZero, .d = gx::kAlphaRas});
}

// TEV stage 0: texture times rasterised colour.
void modulate_texture() {
    gx::set_tev_order(0, 0, 0, bp::kChannelColor0);
    gx::set_tev_color_op(0, {.a = gx::kCZero, .b = gx::kCTex, .c = gx::kCRas, .d = gx::kCZero});
    gx::set_tev_alpha_op(0, {.a = gx::kAlphaZero, .b = gx::kAlphaTex, .c = gx::kAlphaRas, .d = gx::kAlphaZero});
}

gx::Texture checker(uint32_t address, uint32_t light, uint32_t dark) {
    return guest_scene::texture16(address, 32, gx::kRGB5A3, 1, [&](uint32_t x, uint32_t y) {
        return guest_scene::rgb5a3(((x / 8) ^ (y / 8)) & 1 ? dark : light);
    });
}

// Issue 12: an EFB copy to a texture, drawn back twice (once mirrored).
TEST(GuestScene, GoldenEfbCopyDrawnBack) {
    const Picture p = guest_scene::draw(0x202020FF, [](PPCContext&) {
        pass_colour(0);
        rect(0, 0, 80, 60, 0xE02020FF);
        rect(80, 0, 80, 60, 0x20C020FF);
        rect(0, 60, 80, 60, 0x2040E0FF);
        rect(80, 60, 80, 60, 0xE0E020FF);
        rect(60, 45, 40, 30, 0xFFFFFFFF);
        gx::set_copy_clear(0x303840FF, 0xFFFFFF);
        gx::copy_to_texture(0, 0, kWidth, kHeight, kCopy, true, true);  // 80 x 60, RGB565
        bind(0, 0, {.address = kCopy, .width = 80, .height = 60, .format = gx::kRGB565});
        modulate_texture();
        rect(8, 8, 80, 60, 0xFFFFFFFF);
        rect(72, 52, 80, 60, 0xFFFFFFFF, 1, 0, 0, 1);  // mirrored left to right
    });
    ASSERT_EQ(p.width, kWidth);
    // RGB565 keeps the top bits: 0xE0 stays 0xE0 (red, 5 bits), 0xC0 green (6 bits).
    EXPECT_TRUE(near(at(p, 12, 12), {0xE6, 0x21, 0x21}, 8)) << text(at(p, 12, 12));     // the copy's red corner
    EXPECT_TRUE(near(at(p, 148, 60), {0xE6, 0x21, 0x21}, 8)) << text(at(p, 148, 60));   // the mirror's
    EXPECT_TRUE(near(at(p, 155, 4), {0x30, 0x38, 0x40}, 4)) << text(at(p, 155, 4));     // the clear of the copy
    EXPECT_EQ(compare_with_reference("scene_efb_copy_drawn_back", p), "");
}

// A 3 x 4 matrix: rotation about y by `yaw`, then about x by `pitch`, then
// moved to `z`.
gx::Mtx34 turned(float yaw, float pitch, float z) {
    const float cy = std::cos(yaw), sy = std::sin(yaw), cp = std::cos(pitch), sp = std::sin(pitch);
    return {{{cy, 0, sy, 0}, {sp * sy, cp, -sp * cy, 0}, {-cp * sy, sp, cp * cy, z}}};
}

// A unit cube's six faces, each with its normal and the whole texture.
void cube() {
    struct Face {
        float n[3], u[3], v[3];
    };
    const Face faces[6] = {{{0, 0, 1}, {1, 0, 0}, {0, -1, 0}},  {{0, 0, -1}, {-1, 0, 0}, {0, -1, 0}},
                           {{1, 0, 0}, {0, 0, -1}, {0, -1, 0}}, {{-1, 0, 0}, {0, 0, 1}, {0, -1, 0}},
                           {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}},   {{0, -1, 0}, {1, 0, 0}, {0, 0, -1}}};
    gx::begin(gx::kQuads, 0, 24);
    for (const Face& f : faces) {
        const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (const auto& c : corners) {
            float p[3];
            for (int i = 0; i < 3; ++i) p[i] = 0.5f * (f.n[i] + c[0] * f.u[i] + c[1] * f.v[i]);
            vertex(p[0], p[1], p[2], f.n[0], f.n[1], f.n[2], 0xFFFFFFFF, (c[0] + 1) / 2, (c[1] + 1) / 2);
        }
    }
}

// Issue 13: a textured cube lit by one light from the upper left front, with
// a dim ambient, depth-tested, back faces culled.
TEST(GuestScene, GoldenLitTexturedMesh) {
    const Picture p = guest_scene::draw(0x101828FF, [](PPCContext&) {
        gx::set_perspective(45, float(kWidth) / kHeight, 0.5f, 20);
        gx::set_z_mode(true, gx::kLEqual, true);
        gx::set_gen_mode(1, 1, 1, 0, gx::kCullBack);
        const gx::Mtx34 m = turned(0.6f, 0.45f, -2.6f);
        gx::load_matrix(gx::kPosMatrix0, m);
        gx::load_normal_matrix(gx::kPosMatrix0, {{{m.m[0][0], m.m[0][1], m.m[0][2]},
                                                  {m.m[1][0], m.m[1][1], m.m[1][2]},
                                                  {m.m[2][0], m.m[2][1], m.m[2][2]}}});
        gx::set_channel(0, {.lighting = true, .lights = 1}, {});
        gx::set_ambient(0, 0x303030FF);
        const float light[3] = {-1000, 1000, 1000};
        gx::set_light(0, light, 0xFFFFFFFF);
        bind(0, 0, checker(kTextureA, 0xF0C080FF, 0x804020FF));
        modulate_texture();
        cube();
    });
    ASSERT_EQ(p.width, kWidth);
    EXPECT_TRUE(near(at(p, 3, 3), {0x10, 0x18, 0x28}, 0)) << text(at(p, 3, 3));  // background untouched
    EXPECT_EQ(compare_with_reference("scene_lit_textured_mesh", p), "");
}

// Issue 13: three TEV stages: striped texture times a vertical gradient;
// plus a konst blue; then the register c0 (orange) where the texture's alpha
// is set, as a lerp.
TEST(GuestScene, GoldenMultiStageTev) {
    const Picture p = guest_scene::draw(0x000000FF, [](PPCContext&) {
        gx::set_gen_mode(1, 1, 3, 0, gx::kCullNone);
        bind(0, 0, guest_scene::texture16(kTextureA, 32, gx::kRGB5A3, 1, [](uint32_t x, uint32_t y) {
                 const uint32_t stripe = (x / 4) & 1 ? 0xFFFFFF00 : 0x80808000;
                 const bool square = ((x / 16) ^ (y / 16)) & 1;
                 return guest_scene::rgb5a3(stripe | (square ? 0xFF : 0x00));
             }));
        modulate_texture();
        gx::set_tev_order(1, gx::kNoMap, 0, bp::kChannelColor0);
        gx::set_tev_konst(0, 0x000060FF);
        gx::set_tev_konst_selection(1, gx::konst_color(0), gx::konst_alpha(0));
        gx::set_tev_color_op(1, {.a = gx::kCZero, .b = gx::kCKonst, .c = gx::kCOne, .d = gx::kCPrev});
        gx::set_tev_alpha_op(1, {.a = gx::kAlphaZero, .b = gx::kAlphaZero, .c = gx::kAlphaZero, .d = gx::kAlphaPrev});
        gx::set_tev_order(2, 0, 0, bp::kChannelColor0);
        gx::set_tev_register(1, 0xFF8000FF);
        gx::set_tev_color_op(2, {.a = gx::kCPrev, .b = gx::kC0, .c = gx::kATex, .d = gx::kCZero});
        gx::set_tev_alpha_op(2, {.a = gx::kAlphaZero, .b = gx::kAlphaZero, .c = gx::kAlphaZero, .d = gx::kAlphaPrev});
        gx::begin(gx::kQuads, 0, 4);
        vertex(0, 0, 0, 0, 0, 1, 0xFFFFFFFF, 0, 0);
        vertex(kWidth, 0, 0, 0, 0, 1, 0xFFFFFFFF, 2, 0);
        vertex(kWidth, kHeight, 0, 0, 0, 1, 0x40A040FF, 2, 1.5f);
        vertex(0, kHeight, 0, 0, 0, 1, 0x40A040FF, 0, 1.5f);
    });
    ASSERT_EQ(p.width, kWidth);
    // Top left: alpha 0 there, so stage 2 keeps stage 1: light stripe x white + konst.
    EXPECT_TRUE(near(at(p, 12, 1), {0xFF, 0xFF, 0xFF}, 6)) << text(at(p, 12, 1));
    EXPECT_TRUE(near(at(p, 1, 1), {0x84, 0x84, 0xE4}, 4)) << text(at(p, 1, 1));  // dark stripe: 0x84 + 0x60 blue
    EXPECT_TRUE(near(at(p, 45, 3), {0xFF, 0x80, 0x00}, 2)) << text(at(p, 45, 3));  // alpha set: c0 orange
    EXPECT_EQ(compare_with_reference("scene_multi_stage_tev", p), "");
}

// Issue 13: a checker whose coordinates an indirect map moves sideways,
// row by row, in a wave.
TEST(GuestScene, GoldenIndirectDistortion) {
    const Picture p = guest_scene::draw(0x000000FF, [](PPCContext&) {
        gx::set_gen_mode(2, 1, 1, 1, gx::kCullNone);
        gx::set_tex_gen_count(2);
        gx::set_tex_gen(1, 0);
        bind(0, 0, checker(kTextureA, 0xFFFFFFFF, 0x2060C0FF));
        bind(1, 1, guest_scene::texture16(kTextureB, 32, gx::kIA8, 1, [](uint32_t, uint32_t y) {
                 const double wave = std::sin(2 * 3.14159265 * y / 32.0);
                 return guest_scene::ia8(128, uint8_t(128 + std::lround(100 * wave)));
             }));
        gx::set_ind_order(0, 1, 1);
        gx::set_ind_scale(0, 0, 0);
        const float rows[2][3] = {{0.5f, 0, 0}, {0, 0, 0}};
        gx::set_ind_matrix(0, rows, -5);  // offsets are in texels: +-1.6
        gx::set_ind_warp(0, 0, 0);
        modulate_texture();
        rect(0, 0, kWidth, kHeight, 0xFFFFFFFF, 0, 0, 2, 1.5f);
    });
    ASSERT_EQ(p.width, kWidth);
    // Undistorted, the squares' edge near column 20 would be straight down
    // the first band of rows; the wave moves it by up to 4 columns each way.
    int leftmost = kWidth, rightmost = 0;
    for (int y = 0; y < 20; ++y) {
        int x = 8;
        while (x < 32 && near(at(p, x, y), at(p, 8, y), 16)) ++x;
        leftmost = std::min(leftmost, x);
        rightmost = std::max(rightmost, x);
    }
    EXPECT_GE(rightmost - leftmost, 4) << "the indirect offsets did not move the checker";
    EXPECT_LE(rightmost - leftmost, 10) << "the indirect offsets moved the checker too far";
    EXPECT_EQ(compare_with_reference("scene_indirect_distortion", p), "");
}

// Issue 13: posts at growing distances (2.5 to 14.5 units), side by side on
// the screen, fading into the fog colour (linear fog from 2 to 12 units) over
// a fog-coloured background.
constexpr int kPosts = 6;
constexpr float kFogFovY = 50;
float post_distance(int i) { return 2.5f + 2.4f * float(i); }
int post_column(int i) { return 16 + 26 * i; }

TEST(GuestScene, GoldenFog) {
    const Picture p = guest_scene::draw(0x8090A0FF, [](PPCContext&) {
        gx::set_perspective(kFogFovY, float(kWidth) / kHeight, 0.5f, 30);
        gx::set_z_mode(true, gx::kLEqual, true);
        gx::set_fog(2, 12, 0.5f, 30, 0x8090A0);
        pass_colour(0);
        const float x_scale = std::tan(kFogFovY * 3.14159265f / 360) * float(kWidth) / kHeight;
        for (int i = 0; i < kPosts; ++i) {
            const float d = post_distance(i), x = (float(post_column(i)) / (kWidth / 2.0f) - 1) * x_scale * d;
            const float half = 0.04f * d, height = 0.4f * d;
            gx::begin(gx::kQuads, 0, 4);
            vertex(x - half, -height, -d, 0, 0, 1, 0xC02020FF, 0, 0);
            vertex(x + half, -height, -d, 0, 0, 1, 0xC02020FF, 0, 0);
            vertex(x + half, height, -d, 0, 0, 1, 0xC02020FF, 0, 0);
            vertex(x - half, height, -d, 0, 0, 1, 0xC02020FF, 0, 0);
        }
    });
    ASSERT_EQ(p.width, kWidth);
    // Each post's colour is the fog's mix at its distance, 0 before 2 units, 1 after 12.
    for (int i = 0; i < kPosts; ++i) {
        const float f = std::clamp((post_distance(i) - 2) / 10, 0.0f, 1.0f);
        const auto mix = [f](int post, int fog) { return int(std::lround(post * (1 - f) + fog * f)); };
        const Rgb got = at(p, post_column(i), kHeight / 2), want{mix(0xC0, 0x80), mix(0x20, 0x90), mix(0x20, 0xA0)};
        EXPECT_TRUE(near(got, want, 6)) << "post " << i << ": " << text(got) << " against " << text(want);
    }
    EXPECT_EQ(compare_with_reference("scene_fog", p), "");
}

// Issue 13: leaves cut out of a quad by the alpha test (alpha > 128) over a
// gradient; where the texture is clear the gradient shows unchanged.
TEST(GuestScene, GoldenAlphaTestCutOuts) {
    const Picture p = guest_scene::draw(0x000000FF, [](PPCContext&) {
        pass_colour(0);
        gx::begin(gx::kQuads, 0, 4);
        vertex(0, 0, 0, 0, 0, 1, 0x3050A0FF, 0, 0);
        vertex(kWidth, 0, 0, 0, 0, 1, 0x3050A0FF, 0, 0);
        vertex(kWidth, kHeight, 0, 0, 0, 1, 0xA0C0E0FF, 0, 0);
        vertex(0, kHeight, 0, 0, 0, 1, 0xA0C0E0FF, 0, 0);
        bind(0, 0, guest_scene::texture16(kTextureA, 32, gx::kRGB5A3, 1, [](uint32_t x, uint32_t y) {
                 const int dx = int(x % 16) - 8, dy = int(y % 16) - 8;
                 const bool leaf = dx * dx + dy * dy < 36;
                 return guest_scene::rgb5a3(leaf ? 0x30A040FF : 0x30A04000);
             }));
        modulate_texture();
        gx::set_alpha_compare(gx::kGreater, 128);
        rect(20, 10, 120, 100, 0xFFFFFFFF, 0, 0, 3, 2.5f);
    });
    ASSERT_EQ(p.width, kWidth);
    const Rgb leaf = at(p, 20 + 10, 10 + 10), hole = at(p, 20 + 1, 10 + 1), outside = at(p, 5, 10 + 1);
    EXPECT_TRUE(near(leaf, {0x31, 0xA5, 0x42}, 6)) << text(leaf);
    EXPECT_TRUE(near(hole, outside, 2)) << text(hole) << " against " << text(outside);
    EXPECT_EQ(compare_with_reference("scene_alpha_test_cut_outs", p), "");
}

// Issue 13: half-transparent quads blended over a background (source alpha,
// one minus source alpha), then a yellow one added (one, one).
TEST(GuestScene, GoldenBlending) {
    const Picture p = guest_scene::draw(0x404040FF, [](PPCContext&) {
        pass_colour(0);
        rect(0, 0, 80, 120, 0xC0C0C0FF);
        gx::set_blend(true, gx::kSrcAlpha, gx::kInvSrcAlpha);
        rect(20, 15, 70, 60, 0xFF000080);
        rect(60, 40, 70, 60, 0x0000FF80);
        gx::set_blend(true, gx::kOne, gx::kOne);
        rect(100, 70, 50, 40, 0x606000FF);
    });
    ASSERT_EQ(p.width, kWidth);
    // Red at alpha 128/255 over light grey (0xC0) and over dark grey (0x40).
    const auto over = [](int src, int dst) { return (src * 128 + dst * 127 + 127) / 255; };
    EXPECT_TRUE(near(at(p, 30, 20), {over(255, 0xC0), over(0, 0xC0), over(0, 0xC0)}, 2)) << text(at(p, 30, 20));
    EXPECT_TRUE(near(at(p, 85, 20), {over(255, 0x40), over(0, 0x40), over(0, 0x40)}, 2)) << text(at(p, 85, 20));
    EXPECT_TRUE(near(at(p, 140, 105), {0x40 + 0x60, 0x40 + 0x60, 0x40}, 1)) << text(at(p, 140, 105));
    EXPECT_EQ(compare_with_reference("scene_blending", p), "");
}

}  // namespace

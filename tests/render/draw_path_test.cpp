// Draw execution on the driver, judged by the pixels it leaves in the EFB:
// quads through the index buffer, merged batches, culling, the scissor
// offset, alpha writes without an alpha channel, blending with the second
// source, logic operations and the vertex ring's move across a region.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "gx/vertex_format.h"
#include "tests/render/draw_fixture.h"
#include "video/gx_fields.h"
#include "video/renderer/draw.h"
#include "video/renderer/renderer.h"

namespace {

namespace df = draw_fixture;
using Pixel = std::array<int, 4>;

const uint8_t kBlack[4] = {0, 0, 0, 0};
const uint8_t kRed[4] = {255, 0, 0, 255};

// The TEV passes colour 0 through: d = ras (channel 0), clamp.
void pass_colour() {
    df::bp(kBpTevColor0, 0xFFF0 | 10 | 1u << 19);
    df::bp(kBpTevAlpha0, 7u << 13 | 7u << 10 | 7u << 7 | 5u << 4 | 1u << 19);
    df::bp(kBpTevOrder0, 0u << 7);
}

Pixel at(const std::vector<uint8_t>& efb, int x, int y) {
    const uint8_t* p = &efb[(size_t(y) * kEfbWidth + size_t(x)) * 4];
    return {p[0], p[1], p[2], p[3]};
}

const Pixel kRedPixel{255, 0, 0, 255}, kBlackPixel{0, 0, 0, 0};

// Clip-space rectangle corners in quad order.
std::vector<float> rect(float x0, float y0, float x1, float y1) { return {x0, y0, x1, y0, x1, y1, x0, y1}; }

// EFB pixel x for clip x (the fixture's viewport covers the EFB).
int efb_x(float clip) { return int((clip + 1) * 320); }

TEST(DrawPath, QuadsInOneBatchDrawEveryQuad) {
    df::reset();
    pass_colour();
    df::clear(kBlack);
    std::vector<float> xy = rect(-1, -1, -0.5f, 1);
    std::vector<float> right = rect(0.5f, -1, 1, 1);
    xy.insert(xy.end(), right.begin(), right.end());
    df::primitive(0x80, xy, kRed);
    auto efb = df::read_efb();
    EXPECT_EQ(at(efb, efb_x(-0.75f), 100), kRedPixel);
    EXPECT_EQ(at(efb, efb_x(0.75f), 100), kRedPixel);
    EXPECT_EQ(at(efb, efb_x(0), 100), kBlackPixel);
}

TEST(DrawPath, MergedBatchesAreOneMultiDraw) {
    df::reset();
    pass_colour();
    df::clear(kBlack);
    std::vector<uint8_t> records;
    const float xs[3] = {-0.9f, -0.1f, 0.7f};
    for (float x : xs) {
        uint32_t n = 3;
        GVtx v[3] = {};
        const float corner[3][2] = {{x, -0.5f}, {x + 0.2f, -0.5f}, {x, 0.5f}};
        for (int i = 0; i < 3; i++) {
            v[i].pos[0] = corner[i][0], v[i].pos[1] = corner[i][1];
            memcpy(v[i].color[0], kRed, 4);
        }
        const uint8_t* np = reinterpret_cast<const uint8_t*>(&n);
        records.insert(records.end(), np, np + 4);
        const uint8_t* vp = reinterpret_cast<const uint8_t*>(v);
        records.insert(records.end(), vp, vp + sizeof v);
    }
    uint64_t draws = g_video.cnt[kCntDraws];
    draw(0x90, kVtxColor0, records.data(), 3);
    EXPECT_EQ(g_video.cnt[kCntDraws], draws + 1);
    auto efb = df::read_efb();
    for (float x : xs) EXPECT_EQ(at(efb, efb_x(x + 0.02f), 264), kRedPixel) << x;
}

TEST(DrawPath, CullModes) {
    // Counter-clockwise in clip space, and the same triangle clockwise.
    const std::vector<float> ccw = {-0.5f, -0.5f, 0.5f, -0.5f, 0, 0.5f};
    const std::vector<float> cw = {-0.5f, -0.5f, 0, 0.5f, 0.5f, -0.5f};
    struct Case {
        unsigned cull;
        bool ccw_drawn, cw_drawn;
    } cases[] = {{0, true, true}, {1, true, false}, {2, false, true}, {3, false, false}};
    for (const Case& c : cases) {
        for (bool counter : {true, false}) {
            df::reset();
            pass_colour();
            df::bp(kBpGenMode, c.cull << 14);
            df::xf_float(kXfViewport + 1, 264);  // y not flipped: clip winding is window winding
            df::clear(kBlack);
            df::primitive(0x90, counter ? ccw : cw, kRed);
            bool drawn = at(df::read_efb(), 320, 264) == kRedPixel;
            EXPECT_EQ(drawn, counter ? c.ccw_drawn : c.cw_drawn) << "cull " << c.cull << (counter ? " ccw" : " cw");
        }
    }
    // Lines are drawn whatever the mode.
    df::reset();
    pass_colour();
    df::bp(kBpGenMode, 3u << 14);
    df::clear(kBlack);
    df::primitive(0xA8, {-1, 0.001f, 1, 0.001f}, kRed);
    auto efb = df::read_efb();
    bool any = false;
    for (int y = 260; y < 268; y++) any = any || at(efb, 320, y) == kRedPixel;
    EXPECT_TRUE(any);
}

TEST(DrawPath, ScissorLeftOfTheOffsetDropsTheDraw) {
    df::reset();
    pass_colour();
    df::clear(kBlack);
    df::bp(kBpScissorOffset, 171 | 171u << 10);  // 342, 342
    uint64_t draws = g_video.cnt[kCntDraws];
    df::quad(0, 0, 300, 300, kRed, kRed);  // right edge 299 - 342 < 0
    auto efb = df::read_efb();
    EXPECT_EQ(at(efb, 0, 0), kBlackPixel);
    EXPECT_EQ(g_video.cnt[kCntDraws], draws + 1);
}

TEST(DrawPath, WithoutAnAlphaChannelAlphaIsNotWritten) {
    df::reset();
    pass_colour();
    df::bp(kBpPixelFormat, 0);
    df::clear(kBlack);
    df::quad(0, 0, 640, 528, kRed, kRed);
    EXPECT_EQ(at(df::read_efb(), 10, 10), (Pixel{255, 0, 0, 0}));
}

TEST(DrawPath, BlendingUsesTheSecondSourceAndLogicOperations) {
    const uint8_t half_green[4] = {0, 255, 0, 128};
    // Source alpha / one minus source alpha over red, with a destination
    // alpha of 255 replacing the written alpha but not the blend's.
    df::reset();
    pass_colour();
    df::clear(kRed);
    df::bp(kBpConstAlpha, 1u << 8 | 255);
    df::bp(kBpBlendMode, 1 | 1u << 3 | 1u << 4 | 4u << 8 | 5u << 5);
    df::quad(0, 0, 640, 528, half_green, half_green);
    Pixel p = at(df::read_efb(), 10, 10);
    EXPECT_NEAR(p[0], 127, 1);
    EXPECT_NEAR(p[1], 128, 1);
    EXPECT_NEAR(p[3], 255, 1);  // 255 x 128/255 + 255 x 127/255

    // Logic XOR of red with red is black.
    df::reset();
    pass_colour();
    df::clear(kRed);
    df::bp(kBpBlendMode, 2 | 1u << 3 | 1u << 4 | 6u << 12);
    df::quad(0, 0, 640, 528, kRed, kRed);
    EXPECT_EQ(at(df::read_efb(), 10, 10), kBlackPixel);
}

TEST(DrawPath, VerticesCrossingARingRegionDrawCorrectly) {
    df::reset();
    pass_colour();
    df::clear(kBlack);
    // Points are uploaded but not drawn: they move the ring along cheaply.
    std::vector<float> points(2 * 60000, 0.0f);
    for (int i = 0; i < 5; i++) df::primitive(0xB8, points, kRed);
    EXPECT_EQ(at(df::read_efb(), 320, 264), kBlackPixel);
    df::quad(0, 0, 640, 528, kRed, kRed);
    EXPECT_EQ(at(df::read_efb(), 320, 264), kRedPixel);
}

}  // namespace

// An EFB copy (like presentation) binds its own textures and samplers to the
// units draws use; a draw that uses no texture in between must not make the
// next textured draw trust its unit.
TEST(DrawPath, TexturesAreBoundAgainAfterACopyUsedTheirUnits) {
    df::reset();
    df::clear(kBlack);
    const uint8_t blue[4] = {0, 0, 255, 255};
    df::map_color(1, blue);
    df::map_color(0, kRed);
    const uint32_t texture_colour = 0xFFF0 | 8 | 1u << 19, texture_alpha = 7u << 13 | 7u << 10 | 7u << 7 | 4u << 4 | 1u << 19;
    const auto textured = [&] {
        df::bp(kBpTevColor0, texture_colour);
        df::bp(kBpTevAlpha0, texture_alpha);
        df::bp(kBpTevOrder0, 1u << 6);  // map 0, coordinate 0, enabled
    };
    textured();
    df::quad(0, 0, 100, 100, kBlack, kBlack);
    gl::glBindTextureUnit(0, g_video.texs[g_video.map_src[1]].name);  // what the copy leaves bound
    gl::glBindSampler(0, 0);
    draw_state_lost();
    pass_colour();
    df::quad(200, 0, 300, 100, kRed, kRed);
    textured();
    df::quad(0, 200, 100, 300, kBlack, kBlack);
    const auto efb = df::read_efb();
    EXPECT_EQ(at(efb, 50, 50), kRedPixel);
    EXPECT_EQ(at(efb, 50, 250), kRedPixel) << "the textured draw after the copy sampled what the copy left";
}

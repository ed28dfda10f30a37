// Drawing the garden: static parts from display lists built once, Kip and
// the orbs each frame; the pool shows a copy of the scene drawn mirrored in
// the water's plane, warped by an indirect ripple; fog in the distance;
// bushes and the fence are alpha-tested cut-outs; orbs are blended glows of
// two TEV stages.
#include <algorithm>
#include <cmath>
#include <iterator>

#include "sample/game/garden_layout.h"
#include "sample/game/garden_scene.h"
#include "sample/game/garden_textures.h"
#include "sample/game/graphics_layout.h"
#include "sample/game/meshes.h"
#include "sample/toolkit/guest_gx.h"
#include "sample/toolkit/guest_gx_pixel.h"
#include "sample/toolkit/guest_gx_transform.h"

namespace sample {
namespace {

using namespace guest;
using gx::Mtx34;

constexpr uint16_t kWidth = 640, kHeight = 480;
constexpr float kFovY = 55, kNear = 0.5f, kFar = 80;
constexpr float kFogStart = 16, kFogEnd = 46;
constexpr uint32_t kSky = 0xA9CBE2;             // the clear colour and the fog's
constexpr uint32_t kAmbient = 0x5A6070FF;
constexpr uint32_t kSunColour = 0xFFF2DCFF;
constexpr Vec3 kSun{-0.45f * 1000, 0.8f * 1000, 0.4f * 1000};  // far away: a directional light
constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr uint32_t kWaterTint = 0x9CC4DCFF;
// The reflection is copied at half size, at most the whole picture.
static_assert(kWidth / 2 * (kHeight / 2) * 2 <= kReflectionMax);

GardenTextures textures;

struct List {
    uint32_t address = 0, size = 0;
};
List ground_list, wall_list, fence_list, bush_list;

// Builds a display list at `*cursor` from what `emit` writes.
template <typename Emit>
List build_list(uint32_t& cursor, Emit emit) {
    gx::begin_display_list(cursor, kStaticList + kStaticListMax - cursor);
    emit();
    const List list{cursor, gx::end_display_list()};
    cursor += list.size;
    return list;
}

void emit_walls() {
    const float h = kGardenHalf, t = kWallHalfThickness, y = kWallHeight / 2;
    box({0, y, -h}, {h + t, y, t}, kWhite, 1.4f);
    box({0, y, h}, {h + t, y, t}, kWhite, 1.4f);
    box({-h, y, 0}, {t, y, h - t}, kWhite, 1.4f);
    box({h, y, 0}, {t, y, h - t}, kWhite, 1.4f);
    // The pool's rim.
    const Vec3 c = kPoolCentre;
    const float rx = kPoolHalfX, rz = kPoolHalfZ, rim = 0.22f, ry = 0.12f;
    box({c.x, ry, c.z - rz - rim}, {rx + 2 * rim, ry, rim}, kWhite, 0.8f);
    box({c.x, ry, c.z + rz + rim}, {rx + 2 * rim, ry, rim}, kWhite, 0.8f);
    box({c.x - rx - rim, ry, c.z}, {rim, ry, rz}, kWhite, 0.8f);
    box({c.x + rx + rim, ry, c.z}, {rim, ry, rz}, kWhite, 0.8f);
}

void emit_fence() {
    const float h = kGardenHalf, y = kWallHeight;
    const Vec3 corners[4] = {{-h, y, -h}, {h, y, -h}, {h, y, h}, {-h, y, h}};
    for (int i = 0; i < 4; ++i) upright_strip(corners[i], corners[(i + 1) % 4], kFenceHeight, kWhite);
}

void emit_bushes() {
    struct Bush {
        Vec3 at;
        float width, height;
        uint32_t rgba;
    };
    const Bush bushes[] = {
        {{-8.5f, 0, -8.5f}, 4.2f, 4.6f, 0xFFFFFFFF}, {{8.8f, 0, -9.2f}, 3.6f, 4.0f, 0xE8FFE0FF},
        {{4.2f, 0, -7.0f}, 4.4f, 5.0f, 0xF0FFF0FF},
        {{-9.5f, 0, 3.5f}, 3.4f, 3.8f, 0xF0FFF0FF},  {{-3.5f, 0, -10.0f}, 2.0f, 1.5f, 0xFFFFE0FF},
        {{1.5f, 0, -10.2f}, 1.8f, 1.3f, 0xE0F0D0FF}, {{9.6f, 0, 5.5f}, 2.2f, 1.6f, 0xFFFFFFFF},
        {{-6.5f, 0, 9.8f}, 2.0f, 1.4f, 0xF0FFE0FF},  {{6.5f, 0, 10.0f}, 1.9f, 1.5f, 0xFFFFF0FF},
        {{-10.0f, 0, -2.0f}, 1.8f, 1.4f, 0xE8F8E8FF}, {{1.0f, 0, -4.2f}, 1.4f, 1.1f, 0xFFFFFFFF},
    };
    gx::begin(gx::kQuads, 0, static_cast<uint16_t>(8 * std::size(bushes)));
    for (const Bush& b : bushes) crossed_quads(b.at, b.width, b.height, b.rgba);
}

void bind(uint32_t map, uint32_t coord, const gx::Texture& t) {
    gx::load_texture(map, t);
    gx::set_tex_coord_scale(coord, t.width, t.height);
}

// Texture times the lit colour, for the opaque and cut-out parts.
void use_lit_texture_stage(const gx::Texture& t) {
    gx::set_gen_mode(1, 1, 1, 0, gx::kCullNone);
    gx::clear_ind(0);
    gx::set_tev_order(0, 0, 0, bp::kChannelColor0);
    gx::set_tev_color_op(0, {.a = gx::kCZero, .b = gx::kCTex, .c = gx::kCRas, .d = gx::kCZero});
    gx::set_tev_alpha_op(0, {.a = gx::kAlphaZero, .b = gx::kAlphaTex, .c = gx::kAlphaRas, .d = gx::kAlphaZero});
    bind(0, 0, t);
}

void set_matrices(const Mtx34& m) {
    gx::load_matrix(gx::kPosMatrix0, m);
    gx::load_normal_matrix(gx::kPosMatrix0, rotation_of(m));
}

void lit_channel(const Mtx34& view) {
    gx::set_channel_count(1);
    gx::ChannelControl colour{.lighting = true, .lights = 1};
    gx::set_channel(0, colour, {});
    gx::set_ambient(0, kAmbient);
    const Vec3 sun = transform(view, kSun);
    const float at[3] = {sun.x, sun.y, sun.z};
    gx::set_light(0, at, kSunColour);
}

void draw_kip(const Garden& g, const Mtx34& view) {
    use_lit_texture_stage(textures.fur);
    gx::set_alpha_compare(gx::kAlways, 0);
    // Kip bobs a little while walking.
    const float bob = g.kip.y > 0 ? 0 : 0.04f * std::fabs(std::sin(0.3f * static_cast<float>(g.frame)));
    set_matrices(mul(view, place(g.kip + Vec3{0, bob, 0}, g.facing)));
    constexpr uint32_t kFur = 0xFFFFFFFF, kBelly = 0xFFF4E0FF, kDark = 0x201818FF, kNose = 0xE07080FF;
    struct Part {
        Vec3 centre, radii;
        uint32_t rgba;
    };
    const Part parts[] = {
        {{0, 0.48f, 0}, {0.36f, 0.4f, 0.33f}, kFur},             // body
        {{0, 0.44f, 0.16f}, {0.25f, 0.28f, 0.2f}, kBelly},       // belly
        {{0, 1.05f, 0.05f}, {0.33f, 0.3f, 0.3f}, kFur},          // head
        {{-0.2f, 1.36f, 0}, {0.08f, 0.15f, 0.06f}, kFur},        // ears
        {{0.2f, 1.36f, 0}, {0.08f, 0.15f, 0.06f}, kFur},
        {{-0.12f, 1.1f, 0.3f}, {0.055f, 0.07f, 0.04f}, kDark},   // eyes
        {{0.12f, 1.1f, 0.3f}, {0.055f, 0.07f, 0.04f}, kDark},
        {{0, 0.99f, 0.34f}, {0.05f, 0.04f, 0.03f}, kNose},       // nose
        {{-0.18f, 0.08f, 0.08f}, {0.12f, 0.08f, 0.17f}, kFur},   // feet
        {{0.18f, 0.08f, 0.08f}, {0.12f, 0.08f, 0.17f}, kFur},
        {{0, 0.42f, -0.38f}, {0.09f, 0.09f, 0.16f}, kFur},       // tail
    };
    gx::begin(gx::kQuads, 0, static_cast<uint16_t>(kEllipsoidVertices * std::size(parts)));
    for (const Part& p : parts) ellipsoid_vertices(p.centre, p.radii, p.rgba);
}

// The orbs: a camera-facing glow each, the area's tint from the glow's
// intensity (stage 0) plus a pulsing white core (stage 1), blended over what
// is behind them by the glow's alpha, depth-tested but not written.
void draw_orbs(const Garden& g, const Mtx34& view) {
    gx::set_gen_mode(1, 1, 2, 0, gx::kCullNone);
    gx::clear_ind(0);
    gx::clear_ind(1);
    gx::set_channel(0, {}, {});
    gx::set_tev_order(0, 0, 0, bp::kChannelColor0);
    gx::set_tev_order(1, 0, 0, bp::kChannelColor0);
    gx::set_tev_konst(0, g.area.tint);
    gx::set_tev_konst_selection(0, gx::konst_color(0), gx::konst_alpha(0));
    gx::set_tev_color_op(0, {.a = gx::kCZero, .b = gx::kCKonst, .c = gx::kCTex, .d = gx::kCZero, .scale = gx::kScale2});
    gx::set_tev_alpha_op(0, {.a = gx::kAlphaZero, .b = gx::kAlphaTex, .c = gx::kAlphaRas, .d = gx::kAlphaZero});
    const float pulse = 0.5f + 0.5f * std::sin(0.12f * static_cast<float>(g.frame));
    const uint32_t core = static_cast<uint32_t>(10 + 40 * pulse);
    gx::set_tev_register(1, core << 24 | core << 16 | core << 8 | 0xFF);
    gx::set_tev_color_op(1, {.a = gx::kCZero, .b = gx::kC0, .c = gx::kATex, .d = gx::kCPrev});
    gx::set_tev_alpha_op(1, {.a = gx::kAlphaZero, .b = gx::kAlphaZero, .c = gx::kAlphaZero, .d = gx::kAlphaPrev});
    bind(0, 0, textures.glow);
    gx::fog_off();
    gx::set_z_mode(true, gx::kLEqual, false);
    gx::set_blend(true, gx::kSrcAlpha, gx::kInvSrcAlpha);
    for (uint32_t i = 0; i < g.area.count; ++i) {
        if (g.collected[i]) continue;
        const Vec3 c = transform(view, orb_position(g, i));
        const Mtx34 at{{{1, 0, 0, c.x}, {0, 1, 0, c.y}, {0, 0, 1, c.z}}};
        gx::load_matrix(gx::kPosMatrix0, at);
        billboard(0.7f, 0xFFFFFFFF);
    }
    gx::set_blend(false, gx::kOne, gx::kZero);
    gx::set_z_mode(true, gx::kLEqual, true);
}

struct ScreenRect {
    int x = 0, y = 0, w = 0, h = 0;
};

// The EFB pixel where `p` lands (projection_view: the view with the
// projection's x and y scales; its z row gives -w); false when `p` lies
// before the near plane.
bool to_screen(const Mtx34& projection_view, Vec3 p, float& x, float& y) {
    const Vec3 e = transform(projection_view, p);
    const float w = std::fmax(-e.z, kNear);
    x = (0.5f + 0.5f * e.x / w) * kWidth;
    y = (0.5f - 0.5f * e.y / w) * kHeight;
    return -e.z >= kNear;
}

// The part of the picture the water covers, in 8-pixel steps with a margin
// for the ripple's reach: the mirrored pass is drawn and copied only there.
// Empty when the pool is out of sight; the whole picture when it is partly
// behind the camera.
ScreenRect pool_on_screen(const Mtx34& projection_view) {
    float x0 = kWidth, y0 = kHeight, x1 = 0, y1 = 0;
    for (float sx : {-1.0f, 1.0f})
        for (float sz : {-1.0f, 1.0f}) {
            float x, y;
            if (!to_screen(projection_view, kPoolCentre + Vec3{sx * kPoolHalfX, kWaterLevel, sz * kPoolHalfZ}, x, y))
                return {0, 0, kWidth, kHeight};
            x0 = std::fmin(x0, x), y0 = std::fmin(y0, y), x1 = std::fmax(x1, x), y1 = std::fmax(y1, y);
        }
    constexpr float kMargin = 8;
    const auto down = [](float v, int limit) { return std::clamp(static_cast<int>(std::floor((v - kMargin) / 8)) * 8, 0, limit); };
    const auto up = [](float v, int limit) { return std::clamp(static_cast<int>(std::ceil((v + kMargin) / 8)) * 8, 0, limit); };
    const ScreenRect r{down(x0, kWidth), down(y0, kHeight), 0, 0};
    return {r.x, r.y, up(x1, kWidth) - r.x, up(y1, kHeight) - r.y};
}

// The pool: the reflection copy (map 0, coordinate 0 from where each corner
// lands on screen) moved by the ripple map (map 1, coordinate 1, scrolling),
// tinted (stage 0), plus some of the lit water colour (stage 1).
void draw_pool(const Garden& g, const Mtx34& view, const Mtx34& projection_view, const ScreenRect& copied) {
    gx::set_gen_mode(2, 1, 2, 1, gx::kCullNone);
    const uint32_t tex[4] = {gx::kIdentityMatrix, gx::tex_matrix(1), gx::kIdentityMatrix, gx::kIdentityMatrix};
    gx::set_current_matrices(gx::kPosMatrix0, tex);
    const float t = static_cast<float>(g.frame);
    const Mtx34 ripple{{{5.0f, 0, 0, 0.004f * t}, {0, 3.6f, 0, 0.003f * t}, {0, 0, 1, 0}}};
    gx::load_matrix(gx::tex_matrix(1), ripple);
    gx::set_tex_gen_count(2);
    gx::set_tex_gen(0, 0);
    gx::set_tex_gen(1, 0);
    bind(0, 0, {.address = kReflection, .width = static_cast<uint16_t>(copied.w / 2),
                .height = static_cast<uint16_t>(copied.h / 2), .format = gx::kRGB565});
    bind(1, 1, textures.ripple);
    gx::set_ind_order(0, 1, 1);
    gx::set_ind_scale(0, 0, 0);
    const float rows[2][3] = {{0.5f, 0, 0}, {0, 0.5f, 0}};
    gx::set_ind_matrix(0, rows, -4);
    gx::set_ind_warp(0, 0, 0);
    gx::clear_ind(1);
    gx::set_tev_order(0, 0, 0, bp::kChannelColor0);
    gx::set_tev_order(1, gx::kNoMap, 0, bp::kChannelColor0);
    gx::set_tev_konst(0, kWaterTint);
    gx::set_tev_konst_selection(0, gx::konst_color(0), gx::konst_alpha(0));
    gx::set_tev_color_op(0, {.a = gx::kCZero, .b = gx::kCKonst, .c = gx::kCTex, .d = gx::kCZero});
    gx::set_tev_alpha_op(0, {.a = gx::kAlphaZero, .b = gx::kAlphaZero, .c = gx::kAlphaZero, .d = gx::kAlphaRas});
    gx::set_tev_color_op(1, {.a = gx::kCZero, .b = gx::kCRas, .c = gx::kCHalf, .d = gx::kCPrev});
    gx::set_tev_alpha_op(1, {.a = gx::kAlphaZero, .b = gx::kAlphaZero, .c = gx::kAlphaZero, .d = gx::kAlphaPrev});
    set_matrices(view);
    // A grid, so that the screen-space coordinates stay close to straight.
    constexpr int kCells = 6;
    const float x0 = kPoolCentre.x - kPoolHalfX, z0 = kPoolCentre.z - kPoolHalfZ;
    const float dx = 2 * kPoolHalfX / kCells, dz = 2 * kPoolHalfZ / kCells;
    // Where each corner lands inside the copied rectangle.
    const auto screen = [&](Vec3 p, float& u, float& v) {
        float x, y;
        to_screen(projection_view, p, x, y);
        u = (x - copied.x) / copied.w;
        v = (y - copied.y) / copied.h;
    };
    gx::begin(gx::kQuads, 0, static_cast<uint16_t>(4 * kCells * kCells));
    for (int j = 0; j < kCells; ++j)
        for (int i = 0; i < kCells; ++i) {
            const Vec3 corners[4] = {{x0 + dx * i, kWaterLevel, z0 + dz * j},
                                     {x0 + dx * i, kWaterLevel, z0 + dz * (j + 1)},
                                     {x0 + dx * (i + 1), kWaterLevel, z0 + dz * (j + 1)},
                                     {x0 + dx * (i + 1), kWaterLevel, z0 + dz * j}};
            for (const Vec3& p : corners) {
                float u, v;
                screen(p, u, v);
                vertex(p, {0, 1, 0}, 0x305878FF, u, v);
            }
        }
    // Back to one coordinate through the identity.
    gx::set_tex_gen_count(1);
    gx::clear_ind(0);
}

// Everything above the water: walls, fence and bushes, Kip, the orbs.
void draw_upright(const Garden& g, const Mtx34& view) {
    set_matrices(view);
    use_lit_texture_stage(textures.stone);
    gx::call_display_list(wall_list.address, wall_list.size);
    gx::set_alpha_compare(gx::kGreater, 128);  // the cut-outs
    use_lit_texture_stage(textures.fence);
    gx::call_display_list(fence_list.address, fence_list.size);
    use_lit_texture_stage(textures.leaves);
    gx::call_display_list(bush_list.address, bush_list.size);
    gx::set_alpha_compare(gx::kAlways, 0);
    draw_kip(g, view);
}

void start_3d_pass(const Mtx34& view) {
    gx::set_perspective(kFovY, static_cast<float>(kWidth) / kHeight, kNear, kFar);
    gx::set_z_mode(true, gx::kLEqual, true);
    gx::set_blend(false, gx::kOne, gx::kZero);
    gx::set_fog(kFogStart, kFogEnd, kNear, kFar, kSky);
    const uint32_t tex[4] = {gx::kIdentityMatrix, gx::kIdentityMatrix, gx::kIdentityMatrix, gx::kIdentityMatrix};
    gx::set_current_matrices(gx::kPosMatrix0, tex);
    gx::set_tex_gen_count(1);
    gx::set_tex_gen(0, 0);
    lit_channel(view);
}

}  // namespace

void garden_init() {
    textures = make_garden_textures();
    const Mtx34 identity = identity34();
    gx::load_matrix(gx::kIdentityMatrix, identity);
    use_vertex_layout();
    uint32_t cursor = kStaticList;
    ground_list = build_list(cursor, [] { ground(kGardenHalf, 0, 16, kWhite, 2.5f); });
    wall_list = build_list(cursor, emit_walls);
    fence_list = build_list(cursor, emit_fence);
    bush_list = build_list(cursor, emit_bushes);
}

void garden_draw(const Garden& g, const Camera& camera) {
    gx::set_copy_clear(kSky << 8 | 0xFF, 0xFFFFFF);
    use_vertex_layout();
    const Mtx34 view = look_at(camera.eye, camera.target, {0, 1, 0});
    const float cot = 1.0f / std::tan(kFovY * 3.14159265f / 360.0f);
    const Mtx34 scale{{{cot * kHeight / kWidth, 0, 0, 0}, {0, cot, 0, 0}, {0, 0, 1, 0}}};
    const Mtx34 projection_view = mul(scale, view);
    const ScreenRect pool = pool_on_screen(projection_view);

    // The mirrored pass where the pool is, into the pool's texture.
    if (pool.w > 0 && pool.h > 0) {
        const Mtx34 mirror{{{1, 0, 0, 0}, {0, -1, 0, 2 * kWaterLevel}, {0, 0, 1, 0}}};
        const Mtx34 mirrored = mul(view, mirror);
        gx::set_scissor(static_cast<uint16_t>(pool.x), static_cast<uint16_t>(pool.y), static_cast<uint16_t>(pool.w),
                        static_cast<uint16_t>(pool.h));
        start_3d_pass(view);
        draw_upright(g, mirrored);
        draw_orbs(g, mirrored);
        gx::copy_to_texture(static_cast<uint16_t>(pool.x), static_cast<uint16_t>(pool.y), static_cast<uint16_t>(pool.w),
                            static_cast<uint16_t>(pool.h), kReflection, true, true);
        gx::set_scissor(0, 0, kWidth, kHeight);
    }

    // The scene.
    start_3d_pass(view);
    set_matrices(view);
    use_lit_texture_stage(textures.grass);
    gx::call_display_list(ground_list.address, ground_list.size);
    if (pool.w > 0 && pool.h > 0) draw_pool(g, view, projection_view, pool);
    draw_upright(g, view);
    draw_orbs(g, view);
}

}  // namespace sample

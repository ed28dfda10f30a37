// What the renderer benchmarks share: the renderer started on the offscreen
// driver at scale 1, a writer of record chunks as the front end writes them,
// and the reference scene: one 64 x 64 texture, four TEV stages (texture
// times vertex colour, a konst add, a lerp to white, the texture's alpha),
// then a grid of small textured quads, one draw record each.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "gx/gx_registers.h"
#include "gx/render_records.h"
#include "gx/vertex_format.h"
#include "tests/support/gl_test_context.h"
#include "video/renderer/draw.h"
#include "video/renderer/renderer.h"
#include "video/renderer/renderer_objects.h"
#include "video/renderer/replay.h"

namespace bench {

// Record chunks written the way the front end writes them.
class ChunkWriter {
public:
    template <typename Header>
    ChunkWriter& put(const Header& h) {
        const auto* p = reinterpret_cast<const uint8_t*>(&h);
        bytes.insert(bytes.end(), p, p + sizeof h);
        return *this;
    }
    ChunkWriter& bp(uint8_t reg, uint32_t value) {
        BpRecord r;
        r.word = uint32_t(reg) << 24 | (value & bp::kValueMask);
        return put(r);
    }
    ChunkWriter& xf(uint16_t address, std::initializer_list<uint32_t> words) {
        put(XfRecord{kRecXf, address, uint16_t(words.size())});
        for (uint32_t w : words) put(w);
        return *this;
    }
    ChunkWriter& xf_float(uint16_t address, float f) {
        uint32_t w;
        memcpy(&w, &f, 4);
        return xf(address, {w});
    }
    ChunkWriter& texture(uint8_t map, uint32_t id, uint16_t w, uint16_t h, const std::vector<uint8_t>& rgba) {
        put(TextureRecord{kRecTexture, map, id, w, h, 1});
        bytes.insert(bytes.end(), rgba.begin(), rgba.end());
        return put(BindRecord{kRecBindTexture, map, id});
    }
    ChunkWriter& draw(uint8_t primitive, uint8_t flags, const std::vector<GVtx>& vertices) {
        put(DrawRecord{kRecDraw, primitive, flags, 1});
        put(DrawBatch{uint32_t(vertices.size())});
        const auto* p = reinterpret_cast<const uint8_t*>(vertices.data());
        bytes.insert(bytes.end(), p, p + vertices.size() * sizeof(GVtx));
        return *this;
    }
    void replay() const { replay_chunk(bytes.data(), bytes.size()); }

    std::vector<uint8_t> bytes;
};

// The renderer's objects on the test window (its first size stays), once
// per process.
inline SDL_Window* start_renderer(int width = 640, int height = 480) {
    static SDL_Window* window = [width, height] {
        SDL_Window* w = gl_test_context(width, height);
        g_video.opt.scale = 1;
        g_video.S = 1;
        renderer_objects_create();
        draw_init();
        return w;
    }();
    return window;
}

inline void wait_for_gpu() {
    using namespace gl;
    GLsync fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    glClientWaitSync(fence, GL_SYNC_FLUSH_COMMANDS_BIT, 5'000'000'000);
    glDeleteSync(fence);
}

constexpr int kGridColumns = 50, kGridRows = 40;  // 2,000 quads over the EFB
constexpr uint32_t kSceneTextureId = 1;
constexpr int kSceneTextureSize = 64;

inline std::vector<uint8_t> scene_texels() {
    std::vector<uint8_t> t(size_t(kSceneTextureSize) * kSceneTextureSize * 4);
    for (int y = 0; y < kSceneTextureSize; y++)
        for (int x = 0; x < kSceneTextureSize; x++) {
            uint8_t* p = &t[size_t(y * kSceneTextureSize + x) * 4];
            const bool light = ((x >> 3) ^ (y >> 3)) & 1;
            p[0] = uint8_t(light ? 230 : 40 + 2 * x), p[1] = uint8_t(light ? 200 : 60 + 2 * y), p[2] = 90, p[3] = 255;
        }
    return t;
}

// TEV stage `n`'s colour and alpha combiners, clamped, into the previous register.
inline void scene_stage(ChunkWriter& c, unsigned n, unsigned a, unsigned b, unsigned cc, unsigned d, unsigned alpha_a,
                        unsigned alpha_b, unsigned alpha_c, unsigned alpha_d) {
    c.bp(bp::tev_color_env(n), bp::kColorA.with(0, a) | bp::kColorB.with(0, b) | bp::kColorC.with(0, cc) |
                                    bp::kColorD.with(0, d) | bp::kCombinerClamp.mask());
    c.bp(bp::tev_alpha_env(n), bp::kAlphaA.with(0, alpha_a) | bp::kAlphaB.with(0, alpha_b) |
                                    bp::kAlphaC.with(0, alpha_c) | bp::kAlphaD.with(0, alpha_d) |
                                    bp::kCombinerClamp.mask());
}

// The scene's register state and texture; `last_stage_c` picks stage 3's
// colour input C, so callers can make configurations the driver has not seen.
inline void scene_state(ChunkWriter& c, unsigned last_stage_c = 9) {
    // XF: identity position matrix 0, an orthographic projection passing x and
    // y, the viewport over the whole EFB, one colour channel from the vertex,
    // one texture coordinate from the vertex's first.
    c.xf_float(0, 1).xf_float(5, 1).xf_float(10, 1);
    c.xf_float(xf::kProjection, 1).xf_float(xf::kProjection + 2, 1).xf(xf::kProjectionType, {1});
    c.xf_float(xf::kViewportWidth, 320).xf_float(xf::kViewportWidth + 1, -264);
    c.xf_float(xf::kViewportWidth + 3, 320).xf_float(xf::kViewportWidth + 4, 264);
    c.xf_float(xf::kViewportWidth + 5, 8388608);
    c.xf(xf::kColorChannels, {1}).xf(xf::color_control(0), {1}).xf(xf::alpha_control(0), {1});
    c.xf(xf::kTexGenCount, {1}).xf(xf::tex_gen(0), {xf::kTexGenSource.with(0, 5)});
    // BP: one coordinate, one channel, four stages, no culling.
    c.bp(bp::kGenMode, bp::kTexCoordCount.with(0, 1) | bp::kColorChannelCount.with(0, 1) |
                           bp::kTevStagesMinus1.with(0, 3));
    c.bp(bp::kScissorTopLeft, 0).bp(bp::kScissorBottomRight, bp::kScissorY.with(0, 527) | bp::kScissorX.with(0, 639));
    c.bp(bp::kScissorOffset, 0);
    c.bp(bp::kBlendMode, bp::kColorUpdate.mask() | bp::kAlphaUpdate.mask());
    c.bp(bp::kPeControl, 1);
    c.bp(bp::kZMode, 0);
    c.bp(bp::kAlphaTest, bp::kAlphaFunc0.with(0, 7) | bp::kAlphaFunc1.with(0, 7));
    for (unsigned k = 0; k < 4; k++) {  // identity swap tables
        // Stage 1's konst colour shares the first register: level 6 (64).
        c.bp(bp::swap_table_rg(k), bp::kSwapFirst.with(0, 0) | bp::kSwapSecond.with(0, 1) |
                                       (k == 0 ? bp::konst_color(1).with(0, 6) : 0));
        c.bp(bp::swap_table_ba(k), bp::kSwapFirst.with(0, 2) | bp::kSwapSecond.with(0, 3));
    }
    uint32_t order = 0;
    for (unsigned n = 0; n < 2; n++) order |= bp::tev_order_enable(n).with(0, 1);
    c.bp(bp::tev_order(0), order).bp(bp::tev_order(2), order);
    // texture x colour; + konst (1/4); lerp to white by 1/2; x C (texture alpha).
    scene_stage(c, 0, 15, 8, 10, 15, 7, 4, 5, 7);
    scene_stage(c, 1, 15, 14, 13, 0, 7, 7, 7, 0);
    scene_stage(c, 2, 0, 12, 13, 15, 7, 7, 7, 0);
    scene_stage(c, 3, 15, 0, last_stage_c, 15, 7, 7, 7, 0);
    // Texture map 0: repeat, linear, the 64 x 64 picture.
    c.bp(bp::map_register(bp::kTexMode0, 0), bp::kWrapS.with(0, 1) | bp::kWrapT.with(0, 1) |
                                                 bp::kMagLinear.with(0, 1) | bp::kMinFilter.with(0, 4));
    c.bp(bp::map_register(bp::kTexMode1, 0), 0);
    c.bp(bp::map_register(bp::kTexImage0, 0), bp::kWidthMinus1.with(0, kSceneTextureSize - 1) |
                                                  bp::kHeightMinus1.with(0, kSceneTextureSize - 1));
    c.bp(bp::tex_coord_scale_s(0), kSceneTextureSize - 1).bp(bp::tex_coord_scale_t(0), kSceneTextureSize - 1);
}

// The quad of grid cell (column, row) in clip space, textured once over.
inline std::vector<GVtx> grid_quad(int column, int row) {
    const float x0 = -1 + 2.0f * float(column) / kGridColumns, x1 = -1 + 2.0f * float(column + 1) / kGridColumns;
    const float y0 = -1 + 2.0f * float(row) / kGridRows, y1 = -1 + 2.0f * float(row + 1) / kGridRows;
    const float corners[4][4] = {{x0, y0, 0, 1}, {x1, y0, 1, 1}, {x1, y1, 1, 0}, {x0, y1, 0, 0}};
    std::vector<GVtx> v(4);
    for (int i = 0; i < 4; i++) {
        memset(&v[size_t(i)], 0, sizeof(GVtx));
        v[size_t(i)].pos[0] = corners[i][0];
        v[size_t(i)].pos[1] = corners[i][1];
        v[size_t(i)].tex[0][0] = corners[i][2];
        v[size_t(i)].tex[0][1] = corners[i][3];
        const uint8_t shade = uint8_t(128 + 127 * ((column + row) & 1));
        const uint8_t colour[4] = {shade, uint8_t(255 - 3 * row), uint8_t(5 * column), 255};
        memcpy(v[size_t(i)].color[0], colour, 4);
    }
    return v;
}

// The reference frame: state, texture and the 2,000 quads.
inline ChunkWriter scene_frame() {
    ChunkWriter c;
    scene_state(c);
    c.texture(0, kSceneTextureId, kSceneTextureSize, kSceneTextureSize, scene_texels());
    for (int row = 0; row < kGridRows; row++)
        for (int column = 0; column < kGridColumns; column++) c.draw(0x80, kVtxColor0, grid_quad(column, row));
    return c;
}

}  // namespace bench

/*
 * Runs a scene written as guest GX calls and returns the picture the renderer makes of it. The
 * scene's callback runs in the guest harness on a second thread, while the calling thread, which
 * owns the GL context, replays frames until the guest has finished. The finished picture is then
 * read from the XFB texture. Harness and renderer are shared by the scenes of a process, so
 * clean_start() sets the GX state before each callback. The vertex helpers depend on the layout
 * and the projection it selects.
 */
#include "tests/render_scenes/guest_scene.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "gx/gx.h"
#include "gx/render_queue.h"
#include "sample/toolkit/guest_gx_pixel.h"
#include "sample/toolkit/guest_gx_transform.h"
#include "sample/toolkit/guest_hw.h"
#include "sample/toolkit/guest_memory.h"
#include "tests/support/gl_test_context.h"
#include "tests/support/guest_harness.h"
#include "video/renderer/draw.h"
#include "video/renderer/frame_pass.h"
#include "video/renderer/renderer.h"
#include "video/renderer/renderer_objects.h"

using namespace guest;
using namespace gl;

namespace guest_scene {

namespace {

constexpr uint32_t kFifo = 0x80900000;
constexpr uint32_t kFifoSize = 0x40000;
constexpr uint32_t kXfb = 0x80E00000;
constexpr uint32_t kClearScratch = 0x80E80000;  // a copy that only clears

inprocess::GuestHarness& guest_with_gx() {
    // The setup runs once, on the first call. draw() makes the GL context current beforehand,
    // which creating the renderer objects needs.
    static inprocess::GuestHarness& harness = []() -> inprocess::GuestHarness& {
        inprocess::GuestHarness& h = inprocess::GuestHarness::start({});
        // The renderer, unless another test of this process made it already.
        if (!g_video.efb_fbo) {
            g_video.opt.scale = 1;
            g_video.S = 1;
            renderer_objects_create();
            draw_init();
        }
        render_queue_open(2);
        gx_start(true);
        h.run([](PPCContext& ctx, uint64_t) {
            hw::init(ctx);
            gx::init(kFifo, kFifoSize);
        }, 1);
        return h;
    }();
    return harness;
}

void clean_start(uint32_t clear_rgba) {
    gx::invalidate_textures();  // scenes write their textures where earlier ones were
    gx::set_render_defaults(kWidth, kHeight);
    gx::set_gen_mode(1, 1, 1, 0, gx::kCullNone);
    for (uint32_t stage = 0; stage < 4; ++stage) gx::clear_ind(stage);
    gx::set_tev_order(0, 0, 0, bp::kChannelColor0);
    gx::set_blend(false, gx::kOne, gx::kZero);
    gx::set_alpha_compare(gx::kAlways, 0);
    gx::fog_off();
    gx::set_channel_count(1);
    gx::set_channel(0, {}, {});
    // Identity matrices let positions and texture coordinates through unchanged, so scenes can
    // work directly in screen units.
    const gx::Mtx34 identity{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}};
    gx::load_matrix(gx::kPosMatrix0, identity);
    gx::load_matrix(gx::kIdentityMatrix, identity);
    const uint32_t tex_identity[4] = {gx::kIdentityMatrix, gx::kIdentityMatrix, gx::kIdentityMatrix,
                                      gx::kIdentityMatrix};
    gx::set_current_matrices(gx::kPosMatrix0, tex_identity);
    gx::set_tex_gen_count(1);
    gx::set_tex_gen(0, 0);
    use_screen_projection();
    use_vertex_layout();
    gx::set_copy_clear(clear_rgba, 0xFFFFFF);
    gx::set_z_mode(true, gx::kAlways, true);  // the copy clears depth only with depth writes on
    // Clears the EFB to the scene's colour and the farthest depth once the state above is in
    // place.
    gx::copy_to_texture(0, 0, kWidth, kHeight, kClearScratch, false, true);
    // Scenes start without depth testing or depth writes; one that needs them has to turn them on
    // itself.
    gx::set_z_mode(false, gx::kAlways, false);
}

}  // namespace

Picture draw(uint32_t clear_rgba, const std::function<void(PPCContext&)>& frame) {
    SDL_Window* window = gl_test_context(320, 240);
    inprocess::GuestHarness& guest = guest_with_gx();
    std::atomic<bool> done{false};
    std::thread runner([&] {
        guest.run([&](PPCContext& ctx, uint64_t) {
            clean_start(clear_rgba);
            frame(ctx);
            // The XFB copy must be the frame's last drawing command, and the draw-done after it
            // keeps the guest waiting until that copy has been replayed.
            gx::copy_to_xfb(kXfb, kWidth, kHeight, false);
            gx::draw_done(ctx);
        }, 1, std::chrono::seconds(60));
        done.store(true);
    });
    while (!done.load()) frame_pass(window);  // the draw-done waits for the replay
    runner.join();

    Picture p;
    p.width = kWidth;
    p.height = kHeight;
    p.rgba.resize(size_t(kWidth) * kHeight * 4);
    // Copies are stored by physical address, so 0x80E00000 is looked up as 0x00E00000. If there is
    // none, the caller gets an empty picture.
    const auto it = g_video.xfbs.find(kXfb & 0x1FFFFFFF);
    if (it == g_video.xfbs.end()) return {};
    // The buffer is sized for scale 1. GL refuses the read when the texture needs more bytes than
    // it is given.
    glGetTextureImage(it->second.name, 0, GL_RGBA, GL_UNSIGNED_BYTE, GLsizei(p.rgba.size()), p.rgba.data());
    return p;
}

void use_vertex_layout() {
    // Every attribute is sent inline, so vertex() must write exactly this layout in this order:
    // position, normal, colour, texture coordinate, 36 bytes in all.
    gx::set_vtx_desc(gx::desc_position(gx::kDirect) | gx::desc_normal(gx::kDirect) | gx::desc_color(0, gx::kDirect),
                     gx::desc_texcoord(0, gx::kDirect));
    gx::set_vtx_attr_fmt(0, gx::vat_position(true, gx::kF32, 0) | gx::vat_normal(gx::kF32) |
                                gx::vat_color(0, gx::kRgba8) | gx::vat_texcoord0(true, gx::kF32, 0),
                         0, 0);
}

void vertex(float x, float y, float z, float nx, float ny, float nz, uint32_t rgba, float u, float v) {
    for (float f : {x, y, z, nx, ny, nz}) gx::put_f32(f);
    gx::put32(rgba);
    gx::put_f32(u);
    gx::put_f32(v);
}

void rect(float x, float y, float w, float h, uint32_t rgba, float u0, float v0, float u1, float v1) {
    // The count announced here must match the vertices that follow. They go around the rectangle
    // from (x, y), at depth 0 with the normal along +z.
    gx::begin(gx::kQuads, 0, 4);
    vertex(x, y, 0, 0, 0, 1, rgba, u0, v0);
    vertex(x + w, y, 0, 0, 0, 1, rgba, u1, v0);
    vertex(x + w, y + h, 0, 0, 0, 1, rgba, u1, v1);
    vertex(x, y + h, 0, 0, 0, 1, rgba, u0, v1);
}

// Puts the origin at the top left with y pointing down, one unit per pixel.
void use_screen_projection() { gx::set_orthographic(0, kHeight, 0, kWidth, 0, 1); }

gx::Texture texture16(uint32_t address, uint16_t size, gx::TexFormat format, uint8_t wrap,
                      const std::function<uint16_t(uint32_t x, uint32_t y)>& texel) {
    for (uint32_t y = 0; y < size; ++y)
        for (uint32_t x = 0; x < size; ++x) {
            // Texels are stored in 4 by 4 tiles of 32 bytes, so size must be a multiple of four.
            // For size 8, texel (5, 6) is in tile 3 at byte 96 + 18 = 114.
            const uint32_t tile = (y / 4) * (size / 4u) + x / 4;
            w16(address + 32 * tile + 2 * ((y & 3) * 4 + (x & 3)), texel(x, y));
        }
    return {.address = address, .width = size, .height = size, .format = format, .wrap = wrap};
}

uint16_t rgb5a3(uint32_t rgba) {
    const uint32_t r = rgba >> 24, g = rgba >> 16 & 255, b = rgba >> 8 & 255, a = rgba & 255;
    // Full alpha sets the top bit and keeps five bits per colour, so 0xFF0000FF becomes 0xFC00.
    // Anything less keeps three bits of alpha and four per colour: 0xFF000080 becomes 0x4F00.
    if (a == 255) return uint16_t(0x8000 | (r >> 3) << 10 | (g >> 3) << 5 | b >> 3);
    return uint16_t((a >> 5) << 12 | (r >> 4) << 8 | (g >> 4) << 4 | b >> 4);
}

// Alpha takes the high byte: intensity 0x20 with alpha 0xFF gives 0xFF20.
uint16_t ia8(uint8_t intensity, uint8_t alpha) { return uint16_t(alpha << 8 | intensity); }

void bind(uint32_t map, uint32_t coord, const gx::Texture& t) {
    gx::load_texture(map, t);
    // The scale converts coordinates from 0 to 1 into texels, so it has to change together with
    // the texture's size.
    gx::set_tex_coord_scale(coord, t.width, t.height);
}

}  // namespace guest_scene

// The draw-path fixture.
#include "tests/render/draw_fixture.h"

#include <cstring>

#include "gx/vertex_format.h"
#include "tests/support/gl_test_context.h"
#include "video/gx_fields.h"
#include "video/renderer/draw.h"
#include "video/renderer/renderer.h"
#include "video/renderer/renderer_objects.h"

using namespace gl;

namespace draw_fixture {

namespace {

// Lets a test write register values straight into g_video, draw vertices it builds itself and read
// the resulting pixels back. Both drawing helpers pack their vertices into one batch and hand it
// to draw(), which works from the registers set before. reset() has to come first, because it
// makes the context and the renderer's objects. Code here that changes OpenGL or register state
// wholesale ends with draw_state_lost(), so that the next draw does not rely on what it
// remembered.
uint32_t float_bits(float f) {
    uint32_t v;
    memcpy(&v, &f, 4);
    return v;
}

// Widens the touched range [xf_lo, xf_hi) to take in the address. The upper end is exclusive:
// writes to 5 and 10 give a range covering at least 5 to 11.
void set_xf(unsigned address, uint32_t value) {
    g_video.xf[address] = value;
    g_video.xf_lo = std::min(g_video.xf_lo, uint32_t(address));
    g_video.xf_hi = std::max(g_video.xf_hi, uint32_t(address + 1));
}

// One batch is a 4-byte vertex count in host byte order, then the vertices without a gap. Several
// can stand end to end, with their number as draw()'s last argument.
std::vector<uint8_t> records(const std::vector<GVtx>& vertices) {
    std::vector<uint8_t> batch(4 + vertices.size() * sizeof(GVtx));
    uint32_t n = uint32_t(vertices.size());
    memcpy(batch.data(), &n, 4);
    memcpy(batch.data() + 4, vertices.data(), vertices.size() * sizeof(GVtx));
    return batch;
}

}  // namespace

void reset() {
    // A local static's initialiser runs on the first call only, so later resets rewrite registers
    // and keep the objects. The scale is set before the objects are created.
    static bool made = [] {
        gl_test_context();
        g_video.S = 1;
        renderer_objects_create();
        draw_init();
        return true;
    }();
    (void)made;
    Renderer& r = g_video;
    memset(r.bp, 0, sizeof r.bp);
    // Goes through set_xf rather than memset so that the whole XF file counts as touched.
    for (unsigned a = 0; a < kXfWords; a++) set_xf(a, 0);
    memset(r.tev_reg, 0, sizeof r.tev_reg);
    memset(r.tev_konst, 0, sizeof r.tev_konst);
    // Identity position matrix 0; an orthographic projection passing x and y.
    xf_float(0, 1), xf_float(5, 1), xf_float(10, 1);
    xf_float(kXfProjection + 0, 1);
    xf_float(kXfProjection + 2, 1);
    set_xf(kXfProjType, 1);
    // Viewport over the whole EFB, depth 0.5.
    xf_float(kXfViewport + 0, 320), xf_float(kXfViewport + 1, -264);
    xf_float(kXfViewport + 3, 320), xf_float(kXfViewport + 4, 264);
    // Half of the 24-bit depth range: 8388608 / 16777216 = 0.5.
    xf_float(kXfViewport + 5, 8388608);
    bp(kBpScissorBR, 527 | 639u << 12);
    bp(kBpBlendMode, 1u << 3 | 1u << 4);
    bp(kBpPixelFormat, 1);
    bp(kBpAlphaTest, 7u << 16 | 7u << 19);  // both comparisons "always"
    for (unsigned k = 0; k < 4; k++) {         // swap tables: r g b a
        bp(kBpKonstSel0 + 2 * k, 0 | 1u << 2);
        bp(kBpKonstSel0 + 2 * k + 1, 2 | 3u << 2);
    }
    draw_state_lost();
}

void bp(unsigned address, uint32_t value) { g_video.bp[address] = value; }
void xf(unsigned address, uint32_t value) { set_xf(address, value); }
void xf_float(unsigned address, float value) { set_xf(address, float_bits(value)); }

// Map 1 uses texture id 1001, for example. Storage is immutable and allocated on first use; later
// calls replace just the texel.
void map_color(unsigned map, const uint8_t rgba[4]) {
    Renderer& r = g_video;
    uint32_t id = 1000 + map;
    Tex& t = r.texs[id];
    if (!t.name) {
        glCreateTextures(GL_TEXTURE_2D, 1, &t.name);
        glTextureStorage2D(t.name, 1, GL_RGBA8, 1, 1);
        t.width = t.height = t.levels = 1;
    }
    glTextureSubImage2D(t.name, 0, 0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    r.map_src[map] = id;
}

// The vertices span all of clip space and the scissor cuts out the rectangle. Its corners are
// inclusive, hence the minus ones: x from 200 to 300 fills pixels 200 to 299. The scissor stays
// set and also cuts later primitives until it is changed.
void quad(int x0, int y0, int x1, int y1, const uint8_t col0[4], const uint8_t col1[4]) {
    bp(kBpScissorTL, uint32_t(y0) | uint32_t(x0) << 12);
    bp(kBpScissorBR, uint32_t(y1 - 1) | uint32_t(x1 - 1) << 12);
    std::vector<GVtx> v(4);
    const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (int i = 0; i < 4; i++) {
        memset(&v[i], 0, sizeof(GVtx));
        v[i].pos[0] = corners[i][0];
        v[i].pos[1] = corners[i][1];
        memcpy(v[i].color[0], col0, 4);
        memcpy(v[i].color[1], col1, 4);
    }
    std::vector<uint8_t> batch = records(v);
    draw(0x80, kVtxColor0 | kVtxColor1, batch.data(), 1);
}

// Takes x, y pairs, so 8 floats make 4 vertices; z stays 0.
void primitive(uint8_t kind, const std::vector<float>& xy, const uint8_t col0[4]) {
    std::vector<GVtx> v(xy.size() / 2);
    for (size_t i = 0; i < v.size(); i++) {
        memset(&v[i], 0, sizeof(GVtx));
        v[i].pos[0] = xy[2 * i];
        v[i].pos[1] = xy[2 * i + 1];
        memcpy(v[i].color[0], col0, 4);
    }
    std::vector<uint8_t> batch = records(v);
    draw(kind, kVtxColor0, batch.data(), 1);
}

void clear(const uint8_t rgba[4]) {
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, g_video.efb_fbo);
    // glClear obeys the scissor and the colour mask, so a previous draw's settings would leave
    // part of the EFB uncleared.
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(rgba[0] / 255.0f, rgba[1] / 255.0f, rgba[2] / 255.0f, rgba[3] / 255.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    draw_state_lost();
}

// Pixel (x, y) starts at byte (y * kEfbWidth + x) * 4. The size fits an EFB at scale 1, as reset()
// sets it up.
std::vector<uint8_t> read_efb() {
    std::vector<uint8_t> pixels(size_t(kEfbWidth) * kEfbHeight * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, g_video.efb_fbo);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kEfbWidth, kEfbHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

}  // namespace draw_fixture

/*
 * Replays one EFB copy from the BP registers. The source rectangle and the destination address are
 * decoded first, then the pixels go either to a display buffer by a plain blit or to a texture
 * through a shader that converts them, and last the source may be cleared. Results are kept by
 * address in the Renderer's xfbs and efb_copies, where map_texture finds the latter. Coordinates
 * are in EFB pixels and are multiplied by the internal scale S only when handed to OpenGL.
 */
#include "video/renderer/efb_copy.h"

#include <cstdio>

#include "gx/gx_registers.h"
#include "video/renderer/draw.h"
#include "video/renderer/efb_dump.h"
#include "video/renderer/renderer.h"

using namespace gl;

namespace {

// The copy's source rectangle in EFB pixels.
struct CopyRect {
    int x, y, w, h;
};

CopyRect copy_rect(const uint32_t* regs) {
    return {int(bp::kCopyX.of(regs[bp::kCopySource])), int(bp::kCopyY.of(regs[bp::kCopySource])),
            int(bp::kCopyWidthMinus1.of(regs[bp::kCopySize])) + 1, int(bp::kCopyHeightMinus1.of(regs[bp::kCopySize])) + 1};
}

// The register counts in units of 32 bytes: 0x8000 gives address 0x100000.
uint32_t copy_destination(const uint32_t* regs) { return (bp::kCopyAddress.of(regs[bp::kCopyDestination]) << 5) & 0x1FFFFFE0; }

uint32_t pixel_format(const uint32_t* regs) { return bp::kPixelFormat.of(regs[bp::kPeControl]); }

void copy_to_xfb(Renderer& r, const CopyRect& c, uint32_t address) {
    const int S = r.S;
    Tex& t = r.xfbs[address];
    ensure_rgba_texture(t, S * c.w, S * c.h);
    glNamedFramebufferTexture(r.copy_fbo, GL_COLOR_ATTACHMENT0, t.name, 0);
    glBlitNamedFramebuffer(r.efb_fbo, r.copy_fbo, S * c.x, S * c.y, S * (c.x + c.w), S * (c.y + c.h), 0, 0, S * c.w,
                           S * c.h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    r.last_xfb = address;
    r.xfb_copied_at[address] = r.cnt[kCntPresents];
    ++r.cnt[kCntFrames];
}

void copy_to_texture(Renderer& r, const CopyRect& c, uint32_t address, uint32_t execute) {
    const int S = r.S;
    const bool half = bp::kCopyHalfSize.of(execute);
    // Halving rounds up, so a source 5 pixels wide gives 3.
    const int w = half ? (c.w + 1) >> 1 : c.w, h = half ? (c.h + 1) >> 1 : c.h;
    Tex& t = r.efb_copies[address];
    ensure_rgba_texture(t, S * w, S * h);
    glNamedFramebufferTexture(r.copy_fbo, GL_COLOR_ATTACHMENT0, t.name, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, r.copy_fbo);
    glViewport(0, 0, S * w, S * h);
    // State left by earlier draws would blend, mask or reject the copy's pixels, so all of it is
    // switched off.
    glDisable(GL_BLEND);
    glDisable(GL_COLOR_LOGIC_OP);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glUseProgram(r.copy_prog);
    const uint32_t format = pixel_format(r.bp);
    glProgramUniform4i(r.copy_prog, r.u_rect, S * c.x, S * c.y, half ? 1 : 0, 0);
    glProgramUniform4i(r.copy_prog, r.u_mode, int(bp::copy_format(execute)), format == bp::kPixelZ24 ? 1 : 0,
                       int(bp::kCopyIntensity.of(execute)), format == bp::kPixelRgba6Z24 ? 1 : 0);
    glBindTextureUnit(0, r.efb_col);
    glBindTextureUnit(1, r.efb_dep);
    // With no sampler object bound, the textures' own filter settings apply.
    glBindSampler(0, 0);
    glBindSampler(1, 0);
    glBindVertexArray(r.empty_vao);
    // No vertex arrays are enabled, so the program has to make the three positions from the vertex
    // number.
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glBindVertexArray(r.vao);
    glBindFramebuffer(GL_FRAMEBUFFER, r.efb_fbo);
}

void clear(Renderer& r, const CopyRect& c) {
    const uint32_t blend = r.bp[bp::kBlendMode];
    const bool rgb_update = bp::kColorUpdate.of(blend), alpha_update = bp::kAlphaUpdate.of(blend);
    const bool color = rgb_update || alpha_update, depth = bp::kZUpdate.of(r.bp[bp::kZMode]);
    // The pixel engine's update bits also govern the clear: with colour, alpha and depth writes
    // all off, nothing is cleared.
    if (!color && !depth) return;
    const int S = r.S;
    const bool has_alpha = pixel_format(r.bp) == bp::kPixelRgba6Z24;
    glBindFramebuffer(GL_FRAMEBUFFER, r.efb_fbo);
    glEnable(GL_SCISSOR_TEST);
    glScissor(S * c.x, S * c.y, S * c.w, S * c.h);
    const GLboolean rgb = rgb_update ? GL_TRUE : GL_FALSE;
    // A format without alpha still gets its alpha written, as 1.0, so the EFB reads as opaque
    // there.
    glColorMask(rgb, rgb, rgb, (alpha_update || !has_alpha) ? GL_TRUE : GL_FALSE);
    glDepthMask(depth ? GL_TRUE : GL_FALSE);
    const uint32_t ar = r.bp[bp::kClearAr], gb = r.bp[bp::kClearGb];
    glClearColor(float(bp::kClearLow.of(ar)) / 255, float(bp::kClearHigh.of(gb)) / 255, float(bp::kClearLow.of(gb)) / 255,
                 has_alpha ? float(bp::kClearHigh.of(ar)) / 255 : 1.0f);
    // The clear depth is a 24-bit number, so 0xFFFFFF becomes 1.0.
    glClearDepth(double(bp::kClearDepth.of(r.bp[bp::kClearZ])) / 16777215.0);
    glClear((color ? GL_COLOR_BUFFER_BIT : 0) | (depth ? GL_DEPTH_BUFFER_BIT : 0));
}

}  // namespace

void ensure_rgba_texture(Tex& t, int w, int h) {
    // Storage made by glTextureStorage2D cannot change size, so another size needs a new texture,
    // and the old pixels are lost.
    if (t.name && t.width == w && t.height == h) return;
    if (t.name) glDeleteTextures(1, &t.name);
    t = Tex{0, w, h, 1};
    glCreateTextures(GL_TEXTURE_2D, 1, &t.name);
    glTextureStorage2D(t.name, 1, GL_RGBA8, w, h);
    glTextureParameteri(t.name, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTextureParameteri(t.name, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
}

void efb_copy_replay(uint32_t execute) {
    Renderer& r = g_video;
    // The scissor test also cuts blits, so one left on by a draw would crop the copy.
    glDisable(GL_SCISSOR_TEST);
    const CopyRect c = copy_rect(r.bp);
    const uint32_t address = copy_destination(r.bp);
    if (efb_dump_this_frame()) {
        char label[64];
        snprintf(label, sizeof label, "copy_%06X_%d_%d_%dx%d", address, c.x, c.y, c.w, c.h);
        efb_dump(label);
    }
    if (bp::kCopyToXfb.of(execute)) copy_to_xfb(r, c, address);
    else copy_to_texture(r, c, address, execute);
    // Has to come after the copy, which would otherwise read the cleared pixels.
    if (bp::kCopyClear.of(execute)) clear(r, c);
    // Besides the changed bindings, a texture deleted above may have passed its name to a new one;
    // comparing names alone would then skip a bind that is needed.
    draw_state_lost();
}

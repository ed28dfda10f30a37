/*
 * Answers a request for pixels by reading them from OpenGL and reducing them to console
 * resolution. Address 0 selects the whole EFB, and another address selects the EFB copy stored
 * under it. Both readers fetch the full internal-resolution image into buffers kept between
 * requests, then take one pixel from each S x S block without averaging.
 */
#include "video/renderer/readback_service.h"

#include <cmath>
#include <vector>

#include "gx/readback.h"
#include "video/renderer/renderer.h"

using namespace gl;

namespace {

std::vector<uint8_t> colour_pixels;
std::vector<float> depth_pixels;
std::vector<uint8_t> copy_texels;

void read_efb(const Renderer& r, std::vector<uint32_t>& argb, std::vector<uint32_t>& z) {
    const int S = r.S, w = kEfbWidth * S, h = kEfbHeight * S;
    colour_pixels.resize(size_t(w) * h * 4);
    depth_pixels.resize(size_t(w) * h);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, r.efb_fbo);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, colour_pixels.data());
    glReadPixels(0, 0, w, h, GL_DEPTH_COMPONENT, GL_FLOAT, depth_pixels.data());
    argb.resize(size_t(kEfbWidth) * kEfbHeight);
    z.resize(argb.size());
    for (int y = 0; y < kEfbHeight; ++y)
        for (int x = 0; x < kEfbWidth; ++x) {
            // With S = 2, w is 1280, so pixel (3, 1) is read from 2 * 1280 + 6 = 2566 and stored
            // at 640 + 3 = 643.
            const size_t from = size_t(S * y) * w + size_t(S * x), to = size_t(y) * kEfbWidth + x;
            const uint8_t* c = &colour_pixels[from * 4];
            // OpenGL delivers bytes as R, G, B, A; the result is packed with alpha in the top byte
            // and blue in the lowest.
            argb[to] = uint32_t(c[3]) << 24 | uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | c[2];
            const float d = depth_pixels[from];
            // Rounded, so every 24-bit depth written comes back as itself.
            z[to] = d < 0 ? 0 : d > 1 ? 0xFFFFFF : uint32_t(std::lround(double(d) * 16777215.0));
        }
}

void read_copy(const Renderer& r, uint32_t address, int width, int height, std::vector<uint8_t>& rgba) {
    // Zeroed first, so an unknown address, or a request larger than the copy, gives zeros where
    // there are no texels.
    rgba.assign(size_t(width) * height * 4, 0);
    const auto it = r.efb_copies.find(address);
    if (it == r.efb_copies.end()) return;
    const Tex& t = it->second;
    copy_texels.resize(size_t(t.width) * t.height * 4);
    glGetTextureImage(t.name, 0, GL_RGBA, GL_UNSIGNED_BYTE, GLsizei(copy_texels.size()), copy_texels.data());
    const int S = r.S;
    for (int y = 0; y < height && S * y < t.height; ++y)
        for (int x = 0; x < width && S * x < t.width; ++x)
            for (int k = 0; k < 4; ++k)
                rgba[(size_t(y) * width + x) * 4 + k] = copy_texels[(size_t(S * y) * t.width + size_t(S * x)) * 4 + k];
}

}  // namespace

void readback_serve(uint32_t address) {
    const Renderer& r = g_video;
    video_serve_readback([&](ReadbackTargets& targets) {
        if (address == 0) {
            if (targets.argb && targets.z) read_efb(r, *targets.argb, *targets.z);
        } else if (targets.rgba) {
            read_copy(r, address, targets.width, targets.height, *targets.rgba);
        }
    });
}

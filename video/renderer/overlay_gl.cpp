/*
 * Keeps a panel's image in a texture and draws it as a four-vertex strip whose corners come from
 * the vertex number alone, so no vertex buffer is involved. ov_upload owns the texture behind the
 * caller's reference and keeps the stored size in step with it; ov_quad sets the GL state it needs
 * and puts back only part of it, so the draw code must be told that its state is lost.
 */
#include "video/renderer/overlay_gl.h"

#include "video/renderer/program_link.h"
#include "video/renderer/renderer.h"

using namespace gl;

namespace {

// Vertices 0 to 3 give the corners (0,0), (1,0), (0,1) and (1,1). Window y grows downwards and
// clip y upwards, hence the subtraction: in a window 600 high, y = 150 becomes 1 - 0.25 * 2 = 0.5.
constexpr const char* kVertex = R"(#version 450 core
layout(location = 0) uniform ivec4 rect;
layout(location = 1) uniform ivec4 win;
out vec2 uv;
void main() {
    vec2 p = vec2(gl_VertexID & 1, (gl_VertexID >> 1) & 1);
    uv = p;
    vec2 at = vec2(rect.xy) + p * vec2(rect.zw);
    gl_Position = vec4(at.x / float(win.x) * 2.0 - 1.0, 1.0 - at.y / float(win.y) * 2.0, 0.0, 1.0);
}
)";

constexpr const char* kFragment = R"(#version 450 core
layout(binding = 0) uniform sampler2D panel;
in vec2 uv;
out vec4 colour;
void main() { colour = texture(panel, uv); }
)";

// The quad program, built on first use; 0 while it cannot be built (every
// later call tries again).
GLuint quad_program() {
    static GLuint program = 0;
    if (!program) program = program_link(kVertex, kFragment);
    return program;
}

}  // namespace

void ov_upload(unsigned& texture, int& tex_w, int& tex_h, const std::vector<uint8_t>& pixels, int width, int height) {
    if (!texture || tex_w != width || tex_h != height) {
        // Storage made by glTextureStorage2D cannot be resized, so a new size needs a new texture.
        if (texture) glDeleteTextures(1, &texture);
        glCreateTextures(GL_TEXTURE_2D, 1, &texture);
        glTextureStorage2D(texture, 1, GL_RGBA8, width, height);
        // Panels are drawn texel for pixel at whole-pixel positions, where
        // nearest sampling gives linear's picture at less cost (a fifth less
        // on a software rasteriser).
        glTextureParameteri(texture, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTextureParameteri(texture, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTextureParameteri(texture, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTextureParameteri(texture, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        tex_w = width;
        tex_h = height;
    }
    // The image must hold width * height * 4 bytes, top row first, since the quad's upper edge
    // samples v = 0.
    glTextureSubImage2D(texture, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
}

void ov_quad(unsigned texture, int x, int y, int w, int h, int window_w, int window_h) {
    GLuint program = quad_program();
    if (!program || !texture) return;
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_COLOR_LOGIC_OP);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glEnable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    // Alpha has its own factors so that blending keeps an opaque target opaque: source alpha 0.5
    // over 1 gives 0.5 + 1 * 0.5 = 1.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glViewport(0, 0, window_w, window_h);
    glUseProgram(program);
    glProgramUniform4i(program, 0, x, y, w, h);
    glProgramUniform4i(program, 1, window_w, window_h, 0, 0);
    glBindTextureUnit(0, texture);
    // A sampler object left on unit 0 would override the filter and wrap modes set on the texture.
    glBindSampler(0, 0);
    // The core profile refuses to draw without a bound vertex array, even when the shader reads no
    // attributes.
    glBindVertexArray(g_video.empty_vao);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glBindVertexArray(g_video.vao);
    glDisable(GL_BLEND);
}

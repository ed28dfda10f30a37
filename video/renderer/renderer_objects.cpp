/*
 * Builds the OpenGL objects and fixed state that drawing relies on and stores their names in
 * g_video. It needs a current context and a chosen scale S, since the EFB textures are sized from
 * it and their storage cannot be resized afterwards. Vertices go through one buffer that stays
 * mapped, read by a vertex array whose layout follows GVtx. A failed mapping, an incomplete EFB or
 * a copy program that does not build ends the run.
 */
#include "video/renderer/renderer_objects.h"

#include <cstddef>
#include <vector>

#include "gx/vertex_format.h"
#include "runtime/log.h"
#include "video/renderer/efb_copy_program.h"
#include "video/renderer/program_link.h"
#include "video/renderer/renderer.h"

using namespace gl;

namespace {

Tex efb_texture(GLenum format, int w, int h) {
    Tex t{0, w, h, 1};
    glCreateTextures(GL_TEXTURE_2D, 1, &t.name);
    glTextureStorage2D(t.name, 1, format, w, h);
    glTextureParameteri(t.name, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTextureParameteri(t.name, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    return t;
}

// One float or byte attribute of GVtx on binding 0.
void attribute(GLuint vao, GLuint index, GLint size, GLenum type, bool normalized, bool integer, size_t offset) {
    glEnableVertexArrayAttrib(vao, index);
    if (integer) glVertexArrayAttribIFormat(vao, index, size, type, GLuint(offset));
    else glVertexArrayAttribFormat(vao, index, size, type, normalized ? GL_TRUE : GL_FALSE, GLuint(offset));
    glVertexArrayAttribBinding(vao, index, 0);
}

void make_vertex_objects(Renderer& r) {
    glCreateBuffers(1, &r.vbo);
    // The same flags serve storage and mapping, because a persistent or coherent mapping is
    // allowed only on storage created with those bits.
    const GLbitfield flags = GL_MAP_WRITE_BIT | GL_MAP_PERSISTENT_BIT | GL_MAP_COHERENT_BIT;
    glNamedBufferStorage(r.vbo, GLsizeiptr(kVertexBufferBytes), nullptr, flags);
    r.vbo_ptr = static_cast<uint8_t*>(glMapNamedBufferRange(r.vbo, 0, GLsizeiptr(kVertexBufferBytes), flags));
    if (!r.vbo_ptr) rt_die("video: the vertex buffer cannot be mapped");

    // Two triangles for each quad, sharing its first and third corners: quad 1 has vertices 4 to 7
    // and gives 4, 5, 6, 4, 6, 7. The contents never change, so the buffer is created without any
    // access flags.
    std::vector<uint32_t> indices;
    indices.reserve(size_t{kQuadCount} * 6);
    for (uint32_t n = 0; n < uint32_t(kQuadCount) * 4; n += 4)
        for (uint32_t k : {0u, 1u, 2u, 0u, 2u, 3u}) indices.push_back(n + k);
    glCreateBuffers(1, &r.quad_ibo);
    glNamedBufferStorage(r.quad_ibo, GLsizeiptr(indices.size() * 4), indices.data(), 0);

    glCreateVertexArrays(1, &r.vao);
    glVertexArrayVertexBuffer(r.vao, 0, r.vbo, 0, sizeof(GVtx));
    glVertexArrayElementBuffer(r.vao, r.quad_ibo);
    attribute(r.vao, 0, 3, GL_FLOAT, false, false, offsetof(GVtx, pos));
    attribute(r.vao, 1, 3, GL_FLOAT, false, false, offsetof(GVtx, normal));
    attribute(r.vao, 2, 3, GL_FLOAT, false, false, offsetof(GVtx, binormal));
    attribute(r.vao, 3, 3, GL_FLOAT, false, false, offsetof(GVtx, tangent));
    // Normalized, so a colour byte of 255 reaches the shader as 1.0.
    attribute(r.vao, 4, 4, GL_UNSIGNED_BYTE, true, false, offsetof(GVtx, color));
    attribute(r.vao, 5, 4, GL_UNSIGNED_BYTE, true, false, offsetof(GVtx, color) + 4);
    for (GLuint i = 0; i < 4; ++i) attribute(r.vao, 6 + i, 4, GL_FLOAT, false, false, offsetof(GVtx, tex) + 32 * i);
    for (GLuint i = 0; i < 3; ++i)
        attribute(r.vao, 10 + i, 4, GL_UNSIGNED_BYTE, false, true, offsetof(GVtx, matrix) + 4 * i);
    glCreateVertexArrays(1, &r.empty_vao);
    glBindVertexArray(r.vao);
}

}  // namespace

void renderer_objects_create() {
    Renderer& r = g_video;
    // Clip-space depth runs from 0 to 1 here, which avoids the default remapping from -1..1 and
    // the float precision it costs.
    glClipControl(GL_LOWER_LEFT, GL_ZERO_TO_ONE);
    glDisable(GL_DITHER);
    // Rows are packed without padding, whatever their width.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);

    const int w = kEfbWidth * r.S, h = kEfbHeight * r.S;
    r.efb_col = efb_texture(GL_RGBA8, w, h).name;
    r.efb_dep = efb_texture(GL_DEPTH_COMPONENT32F, w, h).name;
    glCreateFramebuffers(1, &r.efb_fbo);
    glNamedFramebufferTexture(r.efb_fbo, GL_COLOR_ATTACHMENT0, r.efb_col, 0);
    glNamedFramebufferTexture(r.efb_fbo, GL_DEPTH_ATTACHMENT, r.efb_dep, 0);
    if (glCheckNamedFramebufferStatus(r.efb_fbo, GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        rt_die("video: the EFB framebuffer is incomplete");
    // Has no attachment yet, so it is not checked for completeness here.
    glCreateFramebuffers(1, &r.copy_fbo);

    make_vertex_objects(r);

    glCreateBuffers(1, &r.xf_ubo);
    // Storage made this way is immutable; the flag is what permits later updates with
    // glNamedBufferSubData.
    glNamedBufferStorage(r.xf_ubo, kXfBlockBytes, nullptr, GL_DYNAMIC_STORAGE_BIT);
    glBindBufferBase(GL_UNIFORM_BUFFER, 0, r.xf_ubo);
    glCreateBuffers(1, &r.ps_ubo);
    glNamedBufferStorage(r.ps_ubo, kPixelBlockBytes, nullptr, GL_DYNAMIC_STORAGE_BIT);
    glBindBufferBase(GL_UNIFORM_BUFFER, 1, r.ps_ubo);
    glCreateSamplers(kSamplerCount, r.samplers);

    r.copy_prog = program_link(kEfbCopyVertexSource, kEfbCopyFragmentSource);
    if (!r.copy_prog) rt_die("video: the EFB copy program does not build");
    r.u_rect = glGetUniformLocation(r.copy_prog, "u_rect");
    r.u_mode = glGetUniformLocation(r.copy_prog, "u_mode");

    glBindFramebuffer(GL_FRAMEBUFFER, r.efb_fbo);
    glViewport(0, 0, w, h);
    // glClear obeys the write masks, so both must be open before it.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glClearColor(0, 0, 0, 1);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

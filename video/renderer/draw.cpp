// Draw execution: each draw record becomes one OpenGL draw (or multi-draw)
// into the EFB with the console's pixel-engine state, the XF and TEV uniform
// blocks, the texture maps the configuration reads and the vertices streamed
// through the persistently mapped ring.
#include "video/renderer/draw.h"

#include <cstring>
#include <vector>

#include "gx/vertex_format.h"
#include "runtime/log.h"
#include "video/draw_state.h"
#include "video/gx_fields.h"
#include "video/renderer/draw_log.h"
#include "video/renderer/program_cache.h"
#include "video/renderer/renderer.h"

using namespace gl;

namespace {

constexpr uint8_t kQuads = 0x80, kQuads2 = 0x88, kTriangles = 0x90, kTriangleStrip = 0x98, kTriangleFan = 0xA0,
                  kLines = 0xA8, kLineStrip = 0xB0, kPoints = 0xB8;
constexpr GLuint64 kFenceWaitNs = 1000000000;

// OpenGL state as the last draw left it, so unchanged state is not set again.
// Anything else that touches OpenGL says so through draw_state_lost.
struct Applied {
    // While this is false the other fields mean nothing, and each apply function sets its state
    // without comparing.
    bool valid = false;
    GLuint program = 0;
    Viewport viewport{};
    Scissor scissor{};
    DepthState depth{};
    ColorMask mask{};
    BlendState blend{};
    unsigned cull = 0;
    // Per texture unit; each is known only from the unit's first bind after
    // the state was lost, since draws bind only the maps they use.
    bool unit_known[kSamplerCount] = {};
    GLuint texture[kSamplerCount] = {};
};

// Compares bits, so a NaN equals itself and is not sent again each draw; 0 and -0 differ, which
// costs one extra call.
bool operator==(const Viewport& a, const Viewport& b) { return memcmp(&a, &b, sizeof a) == 0; }

// What lies outside Applied mirrors the contents of OpenGL objects (buffers, samplers) rather than
// the context's bindings, so it stays true when draw_state_lost resets gl.
struct DrawPath {
    uint64_t vbo_off = 0;
    // One fence per ring region, set when writing leaves the region and waited on before writing
    // enters it again.
    GLsync vbo_fence[kRingRegions] = {};
    uint8_t ps_last[kPsBlockBytes] = {};
    bool ps_valid = false;
    uint32_t sampler_mode[kSamplerCount][2] = {};
    bool sampler_set[kSamplerCount] = {};
    std::vector<GLint> firsts;
    std::vector<GLsizei> counts;
    std::vector<const void*> offsets;
    Applied gl;
};

DrawPath dp;

uint32_t read_u32(const uint8_t* p) {
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}

void apply_viewport_and_scissor(const Viewport& v, const Scissor& s) {
    Applied& a = dp.gl;
    if (!a.valid || !(a.viewport == v)) glViewportIndexedf(0, v.x, v.y, v.width, v.height);
    // Every draw runs with the scissor test on, so enabling it once after a loss of state is
    // enough.
    if (!a.valid) glEnable(GL_SCISSOR_TEST);
    if (!a.valid || a.scissor.x != s.x || a.scissor.y != s.y || a.scissor.width != s.width ||
        a.scissor.height != s.height)
        glScissor(s.x, s.y, s.width, s.height);
    a.viewport = v;
    a.scissor = s;
}

void apply_depth(const DepthState& d) {
    Applied& a = dp.gl;
    if (!a.valid || a.depth.test != d.test) d.test ? glEnable(GL_DEPTH_TEST) : glDisable(GL_DEPTH_TEST);
    if (d.test && (!a.valid || a.depth.func != d.func)) glDepthFunc(d.func);
    if (!a.valid || a.depth.write != d.write) glDepthMask(d.write ? GL_TRUE : GL_FALSE);
    a.depth = d;
}

void apply_mask_and_blend(const ColorMask& m, const BlendState& b) {
    Applied& a = dp.gl;
    if (!a.valid || a.mask.rgb != m.rgb || a.mask.alpha != m.alpha) glColorMask(m.rgb, m.rgb, m.rgb, m.alpha);
    a.mask = m;
    if (!a.valid || a.blend.blend != b.blend) b.blend ? glEnable(GL_BLEND) : glDisable(GL_BLEND);
    a.blend.blend = b.blend;
    if (b.blend && (!a.valid || a.blend.equation != b.equation)) glBlendEquation(b.equation);
    if (b.blend && (!a.valid || a.blend.src != b.src || a.blend.dst != b.dst))
        glBlendFuncSeparate(b.src, b.dst, b.src, b.dst);
    // The equation and factors are remembered only when blending is on, because only then were
    // they sent. Storing them for a draw without blending would make a later draw skip a call it
    // needs.
    if (b.blend) a.blend.equation = b.equation, a.blend.src = b.src, a.blend.dst = b.dst;
    if (!a.valid || a.blend.logic != b.logic) b.logic ? glEnable(GL_COLOR_LOGIC_OP) : glDisable(GL_COLOR_LOGIC_OP);
    a.blend.logic = b.logic;
    if (b.logic && (!a.valid || a.blend.logic_op != b.logic_op)) glLogicOp(b.logic_op);
    if (b.logic) a.blend.logic_op = b.logic_op;
}

void apply_cull(unsigned face) {
    Applied& a = dp.gl;
    if (a.valid && a.cull == face) return;
    if (face == 0) {
        glDisable(GL_CULL_FACE);
    } else {
        // Going from one culled face to the other leaves the test enabled and changes only the
        // face.
        if (!a.valid || a.cull == 0) glEnable(GL_CULL_FACE);
        glCullFace(face);
    }
    a.cull = face;
}

void upload_uniforms() {
    Renderer& r = g_video;
    // The range counts 32-bit words, low end included and high end not: lo 16 and hi 28 upload 48
    // bytes at byte offset 64. A draw that returns before this point leaves the range pending for
    // the next one.
    if (r.xf_hi > r.xf_lo) {
        glNamedBufferSubData(r.xf_ubo, GLintptr(4 * r.xf_lo), GLsizeiptr(4 * (r.xf_hi - r.xf_lo)), r.xf + r.xf_lo);
        // This is the empty range: hi lies below lo, so the test above fails until the range is
        // widened again.
        r.xf_lo = kXfWords;
        r.xf_hi = 0;
    }
    uint8_t block[kPsBlockBytes];
    // The array starts uninitialised and is compared as a whole, so fill_ps_block has to write
    // every byte, padding included; stray bytes would cause needless uploads.
    fill_ps_block(r.bp, r.xf, r.tev_reg, r.tev_konst, r.S, block);
    if (!dp.ps_valid || memcmp(block, dp.ps_last, kPsBlockBytes) != 0) {
        glNamedBufferSubData(r.ps_ubo, 0, kPsBlockBytes, block);
        memcpy(dp.ps_last, block, kPsBlockBytes);
        dp.ps_valid = true;
    }
}

GLuint map_texture(unsigned map) {
    const Renderer& r = g_video;
    uint64_t source = r.map_src[map];
    // The source value says which table to search: below kMapSourceCopy it is a key of texs,
    // otherwise its low 32 bits are a key of efb_copies. A key that is not found gives 0, which
    // leaves the unit without a texture.
    if (source < kMapSourceCopy) {
        auto it = r.texs.find(uint32_t(source));
        return it == r.texs.end() ? 0 : it->second.name;
    }
    auto it = r.efb_copies.find(uint32_t(source));
    return it == r.efb_copies.end() ? 0 : it->second.name;
}

void bind_textures() {
    Renderer& r = g_video;
    unsigned maps = used_maps(r.bp);
    for (unsigned i = 0; i < kSamplerCount; i++) {
        // Units the configuration does not read keep whatever they have; with maps 0b101 only
        // units 0 and 2 are handled.
        if (!(maps >> i & 1)) continue;
        GLuint texture = map_texture(i);
        const bool known = dp.gl.valid && dp.gl.unit_known[i];
        if (!known || dp.gl.texture[i] != texture) glBindTextureUnit(i, texture);
        dp.gl.texture[i] = texture;
        uint32_t m0 = r.bp[bp_map_reg(kBpTexMode0, i)], m1 = r.bp[bp_map_reg(kBpTexMode1, i)];
        // Wrap and filter settings live in the sampler object, so they are compared apart from the
        // binding and need no resending after a loss of state.
        if (!dp.sampler_set[i] || dp.sampler_mode[i][0] != m0 || dp.sampler_mode[i][1] != m1) {
            SamplerParams p = sampler_params(m0, m1, r.opt.aniso);
            GLuint s = r.samplers[i];
            glSamplerParameteri(s, GL_TEXTURE_WRAP_S, GLint(p.wrap_s));
            glSamplerParameteri(s, GL_TEXTURE_WRAP_T, GLint(p.wrap_t));
            glSamplerParameteri(s, GL_TEXTURE_MAG_FILTER, GLint(p.mag));
            glSamplerParameteri(s, GL_TEXTURE_MIN_FILTER, GLint(p.min));
            glSamplerParameterf(s, GL_TEXTURE_LOD_BIAS, p.lod_bias);
            glSamplerParameterf(s, GL_TEXTURE_MAX_ANISOTROPY, p.anisotropy);
            glSamplerParameterf(s, GL_TEXTURE_MIN_LOD, p.min_lod);
            glSamplerParameterf(s, GL_TEXTURE_MAX_LOD, p.max_lod);
            dp.sampler_mode[i][0] = m0;
            dp.sampler_mode[i][1] = m1;
            dp.sampler_set[i] = true;
        }
        // An EFB copy binds sampler 0 to units 0 and 1, so the unit's own sampler must come back
        // on its first use after a loss of state.
        if (!known) glBindSampler(i, r.samplers[i]);
        dp.gl.unit_known[i] = true;
    }
}

// Moves the write offset to where `bytes` fit; false when they never can.
bool ring_reserve(uint64_t bytes) {
    if (bytes > kRingRegionBytes - 132) return false;
    RingPlace place = ring_place(dp.vbo_off, bytes);
    if (place.moved) {
        // The fence belongs to the region being left, so this must be worked out before vbo_off
        // takes its new value. It covers the draws already issued from that region.
        unsigned current = unsigned(dp.vbo_off / kRingRegionBytes);
        if (dp.vbo_fence[current]) glDeleteSync(dp.vbo_fence[current]);
        dp.vbo_fence[current] = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
        if (GLsync& next = dp.vbo_fence[place.region]) {
            // The GPU may still be reading vertices from the last time round. The flush bit makes
            // sure the fence itself has been submitted, and the wait is limited to one second.
            glClientWaitSync(next, GL_SYNC_FLUSH_COMMANDS_BIT, kFenceWaitNs);
            glDeleteSync(next);
            next = nullptr;
        }
    }
    dp.vbo_off = place.offset;
    return true;
}

// Copies the batches into the ring; fills firsts and counts.
void upload_vertices(const uint8_t* batches, uint32_t batch_count) {
    uint8_t* out = g_video.vbo_ptr + dp.vbo_off;
    // Vertex numbers count from the start of the ring, not of the region, so vbo_off has to be a
    // multiple of sizeof(GVtx) here. Copying whole vertices keeps it one.
    GLint first = GLint(dp.vbo_off / sizeof(GVtx));
    dp.firsts.clear();
    dp.counts.clear();
    for (uint32_t b = 0; b < batch_count; b++) {
        uint32_t n = read_u32(batches);
        size_t bytes = size_t(n) * sizeof(GVtx);
        memcpy(out, batches + 4, bytes);
        dp.firsts.push_back(first);
        dp.counts.push_back(GLsizei(n));
        out += bytes;
        first += GLint(n);
        batches += 4 + bytes;
    }
    dp.vbo_off = uint64_t(out - g_video.vbo_ptr);
}

// Relies on firsts and counts as upload_vertices has just left them, one entry per batch. The quad
// path overwrites the counts.
void issue(uint8_t primitive) {
    GLsizei batches = GLsizei(dp.counts.size());
    if (primitive == kQuads || primitive == kQuads2) {
        // Each quad becomes two triangles: 8 vertices turn into 12 indices, and 7 into 6, since an
        // incomplete quad is dropped.
        for (GLsizei& count : dp.counts) count = count / 4 * 6;
        if (batches == 1) {
            glDrawElementsBaseVertex(GL_TRIANGLES, dp.counts[0], GL_UNSIGNED_INT, nullptr, dp.firsts[0]);
        } else {
            // All batches read the index buffer from its start; the base vertex moves those
            // indices to the batch's own vertices in the ring.
            dp.offsets.assign(size_t(batches), nullptr);
            glMultiDrawElementsBaseVertex(GL_TRIANGLES, dp.counts.data(), GL_UNSIGNED_INT, dp.offsets.data(), batches,
                                          dp.firsts.data());
        }
        return;
    }
    GLenum mode;
    switch (primitive) {
    case kTriangles: mode = GL_TRIANGLES; break;
    case kTriangleStrip: mode = GL_TRIANGLE_STRIP; break;
    case kTriangleFan: mode = GL_TRIANGLE_FAN; break;
    case kLines: mode = GL_LINES; break;
    case kLineStrip: mode = GL_LINE_STRIP; break;
    default: return;  // points: accepted, not drawn
    }
    if (batches == 1) glDrawArrays(mode, dp.firsts[0], dp.counts[0]);
    else glMultiDrawArrays(mode, dp.firsts.data(), dp.counts.data(), batches);
}

}  // namespace

void draw_init() { program_cache_start(); }

void draw_state_lost() { dp.gl = Applied{}; }

void draw_idle_step() {
    // Some drivers (llvmpipe among them) compile a program's machine code at
    // its first draw, not at the link: one draw into the EFB through an empty
    // scissor lets that happen now, in the background pass, rather than in
    // the frame that first uses the program.
    if (GLuint program = program_cache_step()) {
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, g_video.efb_fbo);
        glBindVertexArray(g_video.vao);
        glUseProgram(program);
        // The empty scissor works only with the test enabled; otherwise the triangle could mark
        // the EFB.
        glEnable(GL_SCISSOR_TEST);
        glScissor(0, 0, 0, 0);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        // The calls above bypassed Applied, so its record no longer matches the context.
        draw_state_lost();
    }
}

// Checks first, then state, then vertices. A draw that is culled away or has no program returns
// before it is counted or touches OpenGL.
void draw(uint8_t primitive, uint8_t flags, const uint8_t* first_batch, uint32_t batch_count) {
    Renderer& r = g_video;
    if (culled_away(r.bp, primitive)) return;
    GLuint program = program_for(flags);
    if (!program) return;

    // The counts are added up first because the ring needs room for all batches together; they
    // have to lie in one region for a single multi-draw.
    uint64_t n = 0;
    const uint8_t* p = first_batch;
    for (uint32_t b = 0; b < batch_count; b++) {
        uint32_t count = read_u32(p);
        n += count;
        p += 4 + size_t(count) * sizeof(GVtx);
    }

    r.cnt[kCntDraws]++;
    // Draws never change the framebuffer or the vertex array, so both are bound only after
    // something else has.
    if (!dp.gl.valid) {
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, r.efb_fbo);
        glBindVertexArray(r.vao);
    }
    if (!dp.gl.valid || dp.gl.program != program) glUseProgram(program);
    dp.gl.program = program;

    Scissor scissor = draw_scissor(r.bp, r.S);
    // Returning here leaves valid as it was. If the state had been lost, the next draw still binds
    // everything again.
    if (scissor.empty) return;
    apply_viewport_and_scissor(draw_viewport(r.bp, r.xf, r.S), scissor);
    apply_depth(depth_state(r.bp));
    apply_mask_and_blend(color_mask(r.bp), blend_state(r.bp));
    apply_cull(gl_cull_face(r.bp, primitive));
    upload_uniforms();
    bind_textures();
    // Set only after all the apply steps, since each of them reads it to decide whether its old
    // values count.
    dp.gl.valid = true;

    // Must follow upload_uniforms, which leaves this draw's block in ps_last.
    if (long number = program_cache_take_uniform_log(); number >= 0) draw_log_uniforms(number, dp.ps_last);
    draw_log(primitive, uint32_t(n), first_batch + 4);

    uint64_t bytes = n * sizeof(GVtx);
    if (!ring_reserve(bytes)) {
        static bool told = false;
        if (!told) rt_log("video: a draw of %llu vertices is larger than the vertex ring allows (dropped)",
                          static_cast<unsigned long long>(n));
        told = true;
        return;
    }
    upload_vertices(first_batch, batch_count);
    issue(primitive);
}

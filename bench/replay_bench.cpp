// A draw-heavy frame (the reference scene: 2,000 textured quads through four
// TEV stages, scale 1) four ways on llvmpipe, each frame waited for with a
// fence:
//  - replayed from its record chunk, as the video thread does;
//  - the same GL calls the replay ends in (the generated program, the same
//    bound state, vertices copied into the ring, one indexed draw per quad)
//    issued by a bare loop over pre-decoded vertices;
//  - a minimal hand-written GL program: one fixed texture-times-colour
//    shader, the geometry in a static buffer, one draw per quad;
//  - that fixed shader fed as the replay feeds its programs (the renderer's
//    vertex layout and ring, indexed quads), which shows what the generated
//    programs themselves cost.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/render_scene.h"

using namespace gl;

namespace {

void draws_counter(benchmark::State& state) {
    state.counters["draws_per_s"] =
        benchmark::Counter(double(bench::kGridColumns * bench::kGridRows), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_ReplayScene(benchmark::State& state) {
    bench::start_renderer();
    const bench::ChunkWriter frame = bench::scene_frame();
    frame.replay();
    bench::wait_for_gpu();
    for (auto _ : state) {
        frame.replay();
        bench::wait_for_gpu();
    }
    draws_counter(state);
}

void BM_SameCallsDirect(benchmark::State& state) {
    bench::start_renderer();
    const bench::ChunkWriter frame = bench::scene_frame();
    frame.replay();  // leaves the program, uniforms, texture and EFB bound
    bench::wait_for_gpu();
    std::vector<std::vector<GVtx>> quads;
    for (int row = 0; row < bench::kGridRows; row++)
        for (int column = 0; column < bench::kGridColumns; column++) quads.push_back(bench::grid_quad(column, row));
    for (auto _ : state) {
        size_t offset = 0;  // the frame before has finished: the ring's start is free
        for (const std::vector<GVtx>& quad : quads) {
            const size_t bytes = quad.size() * sizeof(GVtx);
            memcpy(g_video.vbo_ptr + offset, quad.data(), bytes);
            glDrawElementsBaseVertex(GL_TRIANGLES, 6, GL_UNSIGNED_INT, nullptr, GLint(offset / sizeof(GVtx)));
            offset += bytes;
        }
        bench::wait_for_gpu();
    }
    draw_state_lost();
    draws_counter(state);
}

constexpr const char* kFixedVertex = R"(#version 450 core
layout(location = 0) in vec2 a_pos;
layout(location = 1) in vec2 a_uv;
layout(location = 2) in vec4 a_col;
out vec2 v_uv;
out vec4 v_col;
void main() {
    v_uv = a_uv;
    v_col = a_col;
    gl_Position = vec4(a_pos, 0.5, 1.0);
}
)";

constexpr const char* kFixedFragment = R"(#version 450 core
layout(binding = 0) uniform sampler2D u_tex;
in vec2 v_uv;
in vec4 v_col;
out vec4 o_col;
void main() { o_col = texture(u_tex, v_uv) * v_col; }
)";

GLuint compile(GLenum stage, const char* text) {
    GLuint shader = glCreateShader(stage);
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    return shader;
}

void BM_HandWrittenScene(benchmark::State& state) {
    bench::start_renderer();
    struct Vertex {
        float pos[2], uv[2];
        uint8_t col[4];
    };
    std::vector<Vertex> vertices;
    for (int row = 0; row < bench::kGridRows; row++)
        for (int column = 0; column < bench::kGridColumns; column++)
            for (const GVtx& v : bench::grid_quad(column, row)) {
                Vertex out{{v.pos[0], v.pos[1]}, {v.tex[0][0], v.tex[0][1]}, {}};
                memcpy(out.col, v.color[0], 4);
                vertices.push_back(out);
            }
    GLuint program = glCreateProgram();
    glAttachShader(program, compile(GL_VERTEX_SHADER, kFixedVertex));
    glAttachShader(program, compile(GL_FRAGMENT_SHADER, kFixedFragment));
    glLinkProgram(program);
    GLuint buffer = 0, vao = 0, texture = 0;
    glCreateBuffers(1, &buffer);
    glNamedBufferStorage(buffer, GLsizeiptr(vertices.size() * sizeof(Vertex)), vertices.data(), 0);
    glCreateVertexArrays(1, &vao);
    glVertexArrayVertexBuffer(vao, 0, buffer, 0, sizeof(Vertex));
    const std::pair<GLint, GLuint> attributes[3] = {{2, offsetof(Vertex, pos)}, {2, offsetof(Vertex, uv)},
                                                    {4, offsetof(Vertex, col)}};
    for (GLuint i = 0; i < 3; i++) {
        glEnableVertexArrayAttrib(vao, i);
        glVertexArrayAttribFormat(vao, i, attributes[i].first, i == 2 ? GL_UNSIGNED_BYTE : GL_FLOAT, i == 2,
                                  attributes[i].second);
        glVertexArrayAttribBinding(vao, i, 0);
    }
    const std::vector<uint8_t> texels = bench::scene_texels();
    glCreateTextures(GL_TEXTURE_2D, 1, &texture);
    glTextureStorage2D(texture, 1, GL_RGBA8, bench::kSceneTextureSize, bench::kSceneTextureSize);
    glTextureSubImage2D(texture, 0, 0, 0, bench::kSceneTextureSize, bench::kSceneTextureSize, GL_RGBA,
                        GL_UNSIGNED_BYTE, texels.data());
    glTextureParameteri(texture, GL_TEXTURE_MIN_FILTER, GL_LINEAR);

    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, g_video.efb_fbo);
    glViewport(0, 0, kEfbWidth, kEfbHeight);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glUseProgram(program);
    glBindVertexArray(vao);
    glBindTextureUnit(0, texture);
    glBindSampler(0, 0);
    const GLint quads = GLint(vertices.size() / 4);
    for (auto _ : state) {
        for (GLint q = 0; q < quads; q++) glDrawArrays(GL_TRIANGLE_FAN, 4 * q, 4);
        bench::wait_for_gpu();
    }
    glDeleteProgram(program);
    glDeleteTextures(1, &texture);
    draw_state_lost();
    draws_counter(state);
}

constexpr const char* kFixedVertexFromRing = R"(#version 450 core
layout(location = 0) in vec3 a_pos;
layout(location = 4) in vec4 a_col;
layout(location = 6) in vec4 a_uv;
out vec2 v_uv;
out vec4 v_col;
void main() {
    v_uv = a_uv.xy;
    v_col = a_col;
    gl_Position = vec4(a_pos.xy, 0.5, 1.0);
}
)";

void BM_FixedShaderThroughTheRing(benchmark::State& state) {
    bench::start_renderer();
    const bench::ChunkWriter frame = bench::scene_frame();
    frame.replay();  // leaves the texture, EFB and vertex layout bound
    bench::wait_for_gpu();
    std::vector<std::vector<GVtx>> quads;
    for (int row = 0; row < bench::kGridRows; row++)
        for (int column = 0; column < bench::kGridColumns; column++) quads.push_back(bench::grid_quad(column, row));
    GLuint program = glCreateProgram();
    glAttachShader(program, compile(GL_VERTEX_SHADER, kFixedVertexFromRing));
    glAttachShader(program, compile(GL_FRAGMENT_SHADER, kFixedFragment));
    glLinkProgram(program);
    glUseProgram(program);
    for (auto _ : state) {
        size_t offset = 0;  // the frame before has finished: the ring's start is free
        for (const std::vector<GVtx>& quad : quads) {
            const size_t bytes = quad.size() * sizeof(GVtx);
            memcpy(g_video.vbo_ptr + offset, quad.data(), bytes);
            glDrawElementsBaseVertex(GL_TRIANGLES, 6, GL_UNSIGNED_INT, nullptr, GLint(offset / sizeof(GVtx)));
            offset += bytes;
        }
        bench::wait_for_gpu();
    }
    glDeleteProgram(program);
    draw_state_lost();
    draws_counter(state);
}

BENCHMARK(BM_ReplayScene)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SameCallsDirect)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HandWrittenScene)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FixedShaderThroughTheRing)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

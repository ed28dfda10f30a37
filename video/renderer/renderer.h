// The renderer's state on the video thread: the run's options and scale, the
// fixed OpenGL objects, the video-side copies of the register files that
// replay keeps, the textures by id and the EFB copies by address, and the
// video counters. Only the video thread touches it.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "video/renderer/gl_functions.h"
#include "video/video_options.h"

constexpr int kEfbWidth = 640, kEfbHeight = 528;
constexpr int kXfWords = 4184;
constexpr int kSamplerCount = 8;
constexpr size_t kVertexBufferBytes = size_t{64} << 20;
constexpr int kQuadCount = 16384;
constexpr int kXfBlockBytes = 16736;
constexpr int kPixelBlockBytes = 512;

// An OpenGL texture and its shape.
struct Tex {
    GLuint name = 0;
    int width = 0, height = 0, levels = 0;
};

// The video counters, in the order the quit line prints them.
enum VideoCounter { kCntFrames, kCntPresents, kCntDraws, kCntPrograms, kCntLinked, kCntFromCache, kVideoCounterCount };

// map_src values at or above this are EFB copies: kMapSourceCopy + physical address.
constexpr uint64_t kMapSourceCopy = uint64_t{1} << 32;

struct Renderer {
    VideoOptions opt;
    int S = 1;  // internal resolution factor: the EFB is 640 S x 528 S

    // Fixed objects, made at start-up and kept for the run.
    GLuint efb_col = 0, efb_dep = 0, efb_fbo = 0, copy_fbo = 0;
    GLuint vbo = 0, quad_ibo = 0, vao = 0, empty_vao = 0;
    uint8_t* vbo_ptr = nullptr;  // persistent, coherent write mapping of all of vbo
    GLuint xf_ubo = 0, ps_ubo = 0;
    GLuint samplers[kSamplerCount] = {};
    GLuint copy_prog = 0;
    GLint u_rect = -1, u_mode = -1;

    // Register files as replay has applied them.
    uint32_t bp[256] = {};
    uint32_t xf[kXfWords] = {};
    uint32_t xf_lo = 0, xf_hi = kXfWords;  // XF words changed since the last upload
    int32_t tev_reg[4][4] = {};            // R, G, B, A of the TEV colour registers
    int32_t tev_konst[4][4] = {};

    // Textures: by the front end's id, and what each texture map samples
    // (a texture id, or kMapSourceCopy + the address of an EFB copy).
    std::unordered_map<uint32_t, Tex> texs;
    uint64_t map_src[8] = {};

    // EFB copies at internal resolution by physical address: to textures, and
    // to the external frame buffer with the presentation count of the copy.
    std::unordered_map<uint32_t, Tex> efb_copies;
    std::unordered_map<uint32_t, Tex> xfbs;
    std::unordered_map<uint32_t, uint64_t> xfb_copied_at;
    uint32_t last_xfb = 0;

    uint64_t cnt[kVideoCounterCount] = {};
    double ov_fps = 0;  // presents per second over the last second (title and info line)
};

extern Renderer g_video;

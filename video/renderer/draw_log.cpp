// The draw log and the uniform log that follows a shader dump.
#include "video/renderer/draw_log.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "gx/vertex_format.h"
#include "runtime/env_diagnostics.h"
#include "runtime/log.h"
#include "video/gx_fields.h"
#include "video/renderer/efb_dump.h"
#include "video/renderer/renderer.h"

namespace {

// XF memory is kept as raw 32-bit words; copying the bits reads one as a float without converting
// its value.
float xf_float(unsigned address) {
    float f;
    memcpy(&f, &g_video.xf[address], 4);
    return f;
}

}  // namespace

void draw_log(uint8_t primitive, uint32_t vertex_count, const uint8_t* first_vertex) {
    static const bool wanted = env_diagnostic(EnvDiagnostic::kDrawLog) != nullptr;
    if (!wanted || !efb_dump_this_frame()) return;
    // Opened at the first draw logged, replacing an earlier log. As a static it is tried once, so
    // a failed open turns the log off for the rest of the run.
    static FILE* out = fopen("drawlog.txt", "w");
    if (!out) return;
    const Renderer& r = g_video;
    GVtx v;
    memcpy(&v, first_vertex, sizeof v);
    unsigned m = v.matrix[0];
    float eye[3];
    for (unsigned row = 0; row < 3; row++) {
        // The matrix index counts rows of four words: index 30 starts at word 120, with the next
        // rows at 124 and 128. The fourth word of a row is the translation.
        unsigned a = m * 4 + row * 4;
        eye[row] = xf_float(a) * v.pos[0] + xf_float(a + 1) * v.pos[1] + xf_float(a + 2) * v.pos[2] + xf_float(a + 3);
    }
    float p[6];
    for (unsigned i = 0; i < 6; i++) p[i] = xf_float(kXfProjection + i);
    bool ortho = r.xf[kXfProjType] != 0;
    // The second value of each pair is a fixed offset in an orthographic projection, but is scaled
    // by eye z in a perspective one. There w is -z, so a point at eye z -10 is divided by 10.
    float cx = ortho ? p[0] * eye[0] + p[1] : p[0] * eye[0] + p[1] * eye[2];
    float cy = ortho ? p[2] * eye[1] + p[3] : p[2] * eye[1] + p[3] * eye[2];
    float cw = ortho ? 1.0f : -eye[2];
    fprintf(out,
            "%ld prim %02X n %u zm %X cm %X pix %X at %X ztex %X fog %X | vp %g %g %g %g %g %g | proj%u %g %g %g %g %g %g"
            " | mtx %u obj %g %g %g eye %g %g %g ndc %g %g w %g | tev %u chans %u\n",
            long(r.cnt[kCntDraws]), primitive, vertex_count, r.bp[kBpZMode], r.bp[kBpBlendMode], r.bp[kBpPixelFormat],
            r.bp[kBpAlphaTest], r.bp[kBpZTex], r.bp[kBpFogC], xf_float(kXfViewport), xf_float(kXfViewport + 1),
            xf_float(kXfViewport + 2), xf_float(kXfViewport + 3), xf_float(kXfViewport + 4), xf_float(kXfViewport + 5),
            r.xf[kXfProjType], p[0], p[1], p[2], p[3], p[4], p[5], m, v.pos[0], v.pos[1], v.pos[2], eye[0], eye[1],
            eye[2], cx / cw, cy / cw, cw, gen_stages(r.bp[kBpGenMode]), r.xf[kXfNumColors] & 3);
    // Flushed per line, so the log holds the draws up to a crash.
    fflush(out);
}

void draw_log_uniforms(long program_number, const uint8_t* ps_block) {
    // The block must hold at least these 128 bytes: four registers of four integers, then four
    // konst colours from word 16 on, so konst2 is words 24 to 27.
    int32_t words[8 * 4];
    memcpy(words, ps_block, sizeof words);  // u_reg then u_konst
    std::string line = "video: program " + std::to_string(program_number) + " uniforms:";
    for (int i = 0; i < 4; i++) {
        char entry[96];
        snprintf(entry, sizeof entry, " reg%d %d %d %d %d", i, words[4 * i], words[4 * i + 1], words[4 * i + 2],
                 words[4 * i + 3]);
        line += entry;
    }
    for (int i = 0; i < 4; i++) {
        char entry[96];
        snprintf(entry, sizeof entry, " konst%d %d %d %d %d", i, words[16 + 4 * i], words[16 + 4 * i + 1],
                 words[16 + 4 * i + 2], words[16 + 4 * i + 3]);
        line += entry;
    }
    rt_log("%s", line.c_str());
}

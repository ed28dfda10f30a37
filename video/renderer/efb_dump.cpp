/*
 * Reads the EFB colour texture back and writes it as a PNG, either when a caller asks or after
 * every N-th draw of one frame chosen through the environment. The settings sit in file-level
 * state, where a frame of -1 or a step of 0 keeps the per-draw snapshots off.
 */
#include "video/renderer/efb_dump.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "gx/png_writer.h"
#include "runtime/env_diagnostics.h"
#include "video/renderer/renderer.h"

using namespace gl;

namespace {

long efb_dump_frame = -1;
long efb_dump_every = 0;
int k = 0;               // snapshots written so far
uint64_t draw_frame = UINT64_MAX;  // the frame whose draws draws_in_frame counts
long draws_in_frame = 0;

}  // namespace

void efb_dump_configure() {
    if (const char* v = env_diagnostic(EnvDiagnostic::kEfbDump)) efb_dump_frame = std::strtol(v, nullptr, 10);
    if (const char* v = env_diagnostic(EnvDiagnostic::kEfbDumpEvery)) efb_dump_every = std::strtol(v, nullptr, 10);
}

bool efb_dump_this_frame() { return efb_dump_frame >= 0 && g_video.cnt[kCntFrames] == uint64_t(efb_dump_frame); }

void efb_dump_after_draw() {
    if (efb_dump_every <= 0 || !efb_dump_this_frame()) return;
    if (draw_frame != g_video.cnt[kCntFrames]) {
        draw_frame = g_video.cnt[kCntFrames];
        draws_in_frame = 0;
    }
    // A nonzero remainder means this draw is skipped: with a step of 3, draws 3, 6 and 9 of the
    // frame are written.
    if (++draws_in_frame % efb_dump_every) return;
    char label[32];
    snprintf(label, sizeof label, "draw%05ld", draws_in_frame);
    efb_dump(label);
}

void efb_dump(const char* label) {
    const Renderer& r = g_video;
    const int w = kEfbWidth * r.S, h = kEfbHeight * r.S;
    std::vector<uint8_t> rgba(size_t(w) * h * 4);
    glGetTextureImage(r.efb_col, 0, GL_RGBA, GL_UNSIGNED_BYTE, GLsizei(rgba.size()), rgba.data());
    char name[128];
    // k rises with each snapshot whatever its label, so the names sort in the order they were
    // taken.
    snprintf(name, sizeof name, "efb_%ld_%04d_%s.png", efb_dump_frame, k++, label);
    write_png(name, w, h, rgba.data());
}

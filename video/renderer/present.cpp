/*
 * Shows one picture in the window: it picks the GPU copy at the current display address, the last
 * copied one or a picture the CPU wrote to memory, blits it letterboxed, adds the overlay,
 * optionally dumps the result and swaps. The presentation counter drives both the dump interval
 * and the time a GPU copy keeps precedence over memory. Presenting disturbs the GL state used for
 * replay, so it ends by binding the EFB again and reporting the state as lost.
 */
#include "video/renderer/present.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "gx/guest_ram.h"
#include "gx/png_writer.h"
#include "video/presentation_rules.h"
#include "video/renderer/draw.h"
#include "video/renderer/efb_copy.h"
#include "video/renderer/front_end_steps.h"
#include "video/renderer/gl_window.h"
#include "video/renderer/renderer.h"
#include "video/video_handover.h"

using namespace gl;

namespace {

using Clock = std::chrono::steady_clock;

bool presented_once = false;
Clock::time_point last_through;
Tex cpu_xfb;
std::vector<uint8_t> cpu_rgba;
std::vector<uint8_t> dump_rgba;

const Tex* find(const std::unordered_map<uint32_t, Tex>& table, uint32_t address) {
    const auto it = table.find(address);
    return it == table.end() ? nullptr : &it->second;
}

// The CPU-written picture at `address`, when the GPU has not copied there in
// the last presentations and the memory holds anything.
const Tex* cpu_picture(Renderer& r, uint32_t address) {
    const auto copied = r.xfb_copied_at.find(address);
    // A recent GPU copy wins, because the memory at that address need not hold what the GPU drew.
    if (copied != r.xfb_copied_at.end() && r.cnt[kCntPresents] - copied->second < kGpuCopyHoldPresents) return nullptr;
    const WindowSize size = cpu_xfb_size(video_stride(), video_lines());
    // Two bytes per pixel: 640 x 480 takes 614400 bytes, all of which must lie in RAM.
    const size_t bytes = size_t(size.w) * size.h * 2;
    if (size_t(size.w) * size.h / 4 == 0 || !gx_in_ram(address, bytes)) return nullptr;
    const uint8_t* yuv = gx_ram(address);
    if (!any_nonzero(yuv, bytes)) return nullptr;
    cpu_rgba.resize(size_t(size.w) * size.h * 4);
    yuv422_to_rgba(yuv, size.w, size.h, cpu_rgba.data());
    ensure_rgba_texture(cpu_xfb, size.w, size.h);
    glTextureSubImage2D(cpu_xfb.name, 0, 0, 0, size.w, size.h, GL_RGBA, GL_UNSIGNED_BYTE, cpu_rgba.data());
    return &cpu_xfb;
}

void dump_frame(const Renderer& r, int w, int h) {
    dump_rgba.resize(size_t(w) * h * 4);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, dump_rgba.data());
    const size_t row = size_t(w) * 4;
    // GL returns the bottom row first and the PNG wants the top one. With h = 5, rows 0 and 1 swap
    // with 4 and 3, and row 2 stays.
    for (int y = 0; y < h / 2; ++y)
        std::swap_ranges(dump_rgba.begin() + y * row, dump_rgba.begin() + (y + 1) * row,
                         dump_rgba.begin() + (h - 1 - y) * row);
    char name[40];
    snprintf(name, sizeof name, "/frame_%06llu.png", static_cast<unsigned long long>(r.cnt[kCntPresents]));
    write_png(r.opt.dump_dir + name, w, h, dump_rgba.data());
}

}  // namespace

void present(SDL_Window* window) {
    Renderer& r = g_video;
    // Counted before the frame cap, so skipped presentations also advance the counter.
    ++r.cnt[kCntPresents];
    if (r.opt.fps_cap > 0) {
        const Clock::time_point now = Clock::now();
        if (presented_once && !frame_cap_allows(std::chrono::duration<double>(now - last_through).count(), r.opt.fps_cap))
            return;
        // Set only when a presentation goes through, so the cap measures from the last one shown,
        // not from the last attempt.
        last_through = now;
    }
    presented_once = true;

    int w = 0, h = 0;
    gl_window_pixels(window, w, h);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // Scissor and colour mask also limit glClear, so values left by replay could leave parts of
    // the old image standing.
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);

    const uint32_t address = video_xfb();
    const Tex* picture = find(r.xfbs, address);
    if (!picture) picture = find(r.xfbs, r.last_xfb);
    if (cpu_xfb_address(address))
        if (const Tex* cpu = cpu_picture(r, address)) picture = cpu;

    if (w > 0 && h > 0 && picture) {
        const PictureRect to = letterbox(w, h, r.opt.widescreen);
        glNamedFramebufferTexture(r.copy_fbo, GL_COLOR_ATTACHMENT0, picture->name, 0);
        // The target's y runs from high to low, which puts the picture's row 0 at the top of the
        // window: with h = 1080, to.y = 0 and to.h = 1080 it goes from 1080 to 0.
        glBlitNamedFramebuffer(r.copy_fbo, 0, 0, 0, picture->width, picture->height, to.x, h - to.y, to.x + to.w,
                               h - to.y - to.h, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    }
    front_end_overlay(w, h);
    // The dump has to come before the swap, after which the back buffer's content is undefined; it
    // therefore includes the overlay.
    if (!r.opt.dump_dir.empty() && w > 0 && h > 0 && r.opt.dump_every && r.cnt[kCntPresents] % r.opt.dump_every == 0)
        dump_frame(r, w, h);
    SDL_GL_SwapWindow(window);
    glBindFramebuffer(GL_FRAMEBUFFER, r.efb_fbo);
    draw_state_lost();
}

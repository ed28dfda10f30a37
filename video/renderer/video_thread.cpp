// The video thread: the window, the renderer's start-up and the frame loop
// (events, quitting, input, the title and profiling line, background
// linking, replay and presentation).
#include <SDL.h>

#include <chrono>
#include <cstdio>

#include "gx/gx.h"
#include "gx/render_queue.h"
#include "gx/video_perf.h"
#include "runtime/log.h"
#include "runtime/quit.h"
#include "video/presentation_rules.h"
#include "video/renderer/draw.h"
#include "video/renderer/efb_dump.h"
#include "video/renderer/frame_pass.h"
#include "video/renderer/front_end_steps.h"
#include "video/renderer/gl_window.h"
#include "video/renderer/present.h"
#include "video/renderer/readback_service.h"
#include "video/renderer/renderer.h"
#include "video/renderer/renderer_objects.h"
#include "video/renderer/replay.h"
#include "video/video.h"
#include "video/video_handover.h"

// The window opens, the renderer starts and one endless loop runs: each turn drains the events,
// checks the reasons to quit, lets the front end handle input, refreshes the title, takes an idle
// step and makes one frame pass. `g_video` carries the state these steps share: the options, the
// resolution factor `S`, the counters and the frame rate. `video_configure` has to run before
// `video_run`, which reads the options and `S` it stored. A frame pass replays queued chunks and
// presents when the retrace count has moved.
Renderer g_video;

namespace {

using Clock = std::chrono::steady_clock;

// Bounds one pass, so that a long backlog cannot keep the loop from its events and quit checks.
constexpr int kChunksPerPass = 16;
constexpr int kIdleWaitMs = 5;

double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// The function is declared [[noreturn]], so `rt_quit` must not come back; the counters are logged
// before it for that reason.
[[noreturn]] void quit() {
    front_end_quit();
    const uint64_t* c = g_video.cnt;
    rt_log("video: %llu frames, %llu presents, %llu draws, %llu programs (%llu linked, %llu from the shader cache)",
           (unsigned long long)c[kCntFrames], (unsigned long long)c[kCntPresents], (unsigned long long)c[kCntDraws],
           (unsigned long long)c[kCntPrograms], (unsigned long long)c[kCntLinked], (unsigned long long)c[kCntFromCache]);
    gx_report();
    rt_quit(0);
}

// The loop's own keys, when the front end did not take the event.
void handle_key(SDL_Window* window, const SDL_KeyboardEvent& key) {
    // A held key sends repeats, which would flip full screen back and forth.
    if (key.repeat) return;
    const SDL_Keycode k = key.keysym.sym;
    const bool alt_enter = (k == SDLK_RETURN || k == SDLK_KP_ENTER) && (key.keysym.mod & KMOD_ALT);
    if (k == SDLK_F11 || alt_enter) {
        // SDL_WINDOW_FULLSCREEN_DESKTOP contains the SDL_WINDOW_FULLSCREEN bit, so this test also
        // recognises the desktop mode set below.
        const bool full = SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN;
        SDL_SetWindowFullscreen(window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    } else if (k == SDLK_F12) {
        gx_trace_next_frame();
    }
}

// The title with the frame rate, and the profiling line.
class SecondlyReport {
public:
    explicit SecondlyReport(const char* title) : title_(title), since_(Clock::now()) {}
    void tick(SDL_Window* window) {
        const double elapsed = seconds_since(since_);
        if (elapsed < 1.0) return;
        const uint64_t presents = g_video.cnt[kCntPresents], frames = g_video.cnt[kCntFrames];
        // The title counts presents, while the profiling line divides by frames: 66 presents in
        // 1.1 s show as 60.0.
        g_video.ov_fps = double(presents - presents_) / elapsed;
        char text[256];
        snprintf(text, sizeof text, "%s  |  %.1f fps", title_, g_video.ov_fps);
        SDL_SetWindowTitle(window, text);
        if (g_vperf_on && frames != frames_) {
            const double n = double(frames - frames_);
            double ms[kVideoPerfCount];
            // The exchange reads and clears in one step, so time another thread adds meanwhile
            // counts towards the next line. 120,000,000 ns over 60 frames give 2.0 ms; the test
            // above keeps `n` from being zero.
            for (int i = 0; i < kVideoPerfCount; ++i) ms[i] = double(g_vperf[i].exchange(0)) / 1e6 / n;
            rt_log("perf: %.1f fps; frame %.1f ms; game thread: vertices %.1f, textures %.1f, waiting for the renderer "
                   "%.1f; renderer %.1f, presenting %.1f ms",
                   n / elapsed, elapsed * 1000 / n, ms[kPerfVertices], ms[kPerfTextures], ms[kPerfWaiting],
                   ms[kPerfReplay], ms[kPerfPresent]);
        }
        presents_ = presents;
        frames_ = frames;
        since_ = Clock::now();
    }

private:
    const char* title_;
    Clock::time_point since_;
    uint64_t presents_ = 0, frames_ = 0;
};

int last_presented = 0;

}  // namespace

void frame_pass(SDL_Window* window) {
    int taken = 0;
    RenderChunk chunk;
    while (taken < kChunksPerPass && render_queue_take(chunk, 0)) {
        ++taken;
        if (chunk.request) {
            readback_serve(chunk.address);
        } else {
            {
                VideoPerfScope timed(kPerfReplay);
                replay_chunk(chunk.bytes.data(), chunk.bytes.size());
            }
            // Comes after the replay, which still reads the chunk's bytes. A readback request does
            // not pass through here.
            render_queue_done(chunk);
        }
        // A new retrace ends the pass early, so a backlog delays the present by one chunk at most.
        if (video_retraces() != last_presented) break;
    }
    const int retraces = video_retraces();
    // Missed retraces are not made up: a count going from 7 to 9 presents once.
    if (retraces != last_presented) {
        last_presented = retraces;
        VideoPerfScope timed(kPerfPresent);
        present(window);
    } else if (!taken) {
        // Waits only when the pass found neither a chunk nor a retrace; after any work the loop
        // goes round at once.
        video_wait_wake(kIdleWaitMs);
    }
}

void video_configure(const VideoOptions& options) {
    g_video.opt = options;
    // A scale below 1 means automatic; `S` is then 1 until `video_run` knows the window's size.
    g_video.S = options.scale >= 2 ? options.scale : 1;
    if (options.enabled) render_queue_open(options.frames_ahead);
    efb_dump_configure();
}

bool video_enabled() { return g_video.opt.enabled; }

void video_run(const char* title) {
    Renderer& r = g_video;
    SDL_Window* window = gl_window_open(r.opt, title).window;
    front_end_start(window, r.opt);
    if (r.opt.scale < 1) {
        int w = 0, h = 0;
        gl_window_pixels(window, w, h);
        r.S = automatic_scale(w, h, r.opt.widescreen);
    }
    rt_log("video: internal resolution x%d (EFB %d x %d)", r.S, kEfbWidth * r.S, kEfbHeight * r.S);
    renderer_objects_create();
    draw_init();

    const Clock::time_point start = Clock::now();
    // Retraces that passed during start-up must not trigger a present in the first pass.
    last_presented = video_retraces();
    SecondlyReport report(title);
    for (;;) {
        bool quit_requested = false;
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            // Noted before the front end sees the event, which would otherwise be able to swallow
            // the quit.
            if (event.type == SDL_QUIT) quit_requested = true;
            if (front_end_event(event)) continue;
            if (event.type == SDL_KEYDOWN) handle_key(window, event.key);
        }
        if (quit_requested || rt_quit_requested() || front_end_quit_chosen() ||
            (r.opt.quit_after > 0 && seconds_since(start) > r.opt.quit_after))
            quit();
        front_end_input(window);
        report.tick(window);
        draw_idle_step();
        frame_pass(window);
    }
}

// The front end's part of the video thread: key bindings and host pads, the
// overlay menu and the info line, the relative mouse.
#include <SDL.h>

#include <chrono>
#include <vector>

#include "video/frontend/host_input.h"
#include "video/frontend/overlay_menu.h"
#include "video/frontend/window_memory.h"
#include "video/glyphs.h"
#include "video/mouse_motion.h"
#include "video/renderer/draw.h"
#include "video/renderer/front_end_steps.h"
#include "video/renderer/overlay_gl.h"
#include "video/renderer/renderer.h"
#include "video/settings_file.h"

namespace {

using Clock = std::chrono::steady_clock;

SDL_Window* win = nullptr;
// Zero point of the seconds that front_end_input passes to the input and window-place code. The
// steady clock keeps them from jumping when the system time is changed.
const Clock::time_point started = Clock::now();
bool focused = false;              // the window has the input focus
float pass_dx = 0, pass_dy = 0;    // mouse motion reported since the last pass

// One overlay panel: its pixels, texture, and what it was built for.
struct Panel {
    std::vector<uint8_t> pixels;
    unsigned texture = 0;
    int tex_w = 0, tex_h = 0, width = 0, height = 0;
    int built_w = -1, built_h = -1;  // window size (menu) or text size (info)
    std::string text;
};
Panel menu_panel, info_panel;

// Renders the menu's pixels only when its content is stale, the window size changed or there is no
// texture yet; otherwise it draws the texture kept from an earlier call.
void draw_menu(int w, int h) {
    const OvGeometry g = ov_geometry(w, h);
    Panel& p = menu_panel;
    if (ov_panel_stale() || p.built_w != w || p.built_h != h || !p.texture) {
        int height = ov_render(ov_panel_lines(g), g.panel_width, g.line_height + 4, g.size, p.pixels);
        // A height of 0 means there is nothing to upload, so the previous texture and its drawn
        // size stay in use together.
        if (height) {
            ov_upload(p.texture, p.tex_w, p.tex_h, p.pixels, g.panel_width, height);
            p.width = g.panel_width;
            p.height = height;
        }
        ov_panel_built();
        p.built_w = w;
        p.built_h = h;
    }
    // Centred, but at least 10 pixels from the top: in a window 480 high, a panel of 400 lands at
    // y = 40, while one of 470 would land at 5 and is moved to 10.
    if (p.texture) ov_quad(p.texture, (w - p.width) / 2, std::max(10, (h - p.height) / 2), p.width, p.height, w, h);
}

void draw_info(int w, int h) {
    const OvGeometry g = ov_geometry(w, h);
    Panel& p = info_panel;
    const std::string text = ov_info_text(g_video.ov_fps);
    // For this panel built_w holds the text size, not the window width, so resizing the window
    // rebuilds it only if the geometry picks another size.
    if (text != p.text || p.built_w != g.size || !p.texture) {
        int height = ov_render({{text, kOvInfo}}, 5 * g.size, g.line_height, g.size, p.pixels);
        if (height) {
            ov_upload(p.texture, p.tex_w, p.tex_h, p.pixels, 5 * g.size, height);
            p.width = 5 * g.size;
            p.height = height;
        }
        p.text = text;
        p.built_w = g.size;
    }
    if (p.texture) ov_quad(p.texture, 10, 10, p.width, p.height, w, h);
}

}  // namespace

// The window is stored first because the overlay callbacks below capture nothing and reach it
// through win.
void front_end_start(SDL_Window* window, const VideoOptions& options) {
    win = window;
    // Later focus changes arrive as events, so the starting state has to be read from the window
    // itself.
    focused = SDL_GetWindowFlags(window) & SDL_WINDOW_INPUT_FOCUS;
    ini_use(options.ini_path);
    input_init({options.input, options.face, options.widescreen},
               options.keys_path.empty() ? "keys.txt" : options.keys_path);
    glyphs_init(options.button_icons, input_face_by_label());
    ov_init(g_video.opt, {[] { return (SDL_GetWindowFlags(win) & SDL_WINDOW_FULLSCREEN) != 0; },
                          [](bool on) { SDL_SetWindowFullscreen(win, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0); },
                          [](int interval) { SDL_GL_SetSwapInterval(interval); },
                          [] { draw_state_lost(); }});
}

// Input handling sees the event before the menu can consume it. Motion is only summed here;
// front_end_input hands it on once per pass.
bool front_end_event(const SDL_Event& event) {
    input_event(event);
    if (event.type == SDL_MOUSEMOTION) {
        pass_dx += float(event.motion.xrel);
        pass_dy += float(event.motion.yrel);
    } else if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
        focused = true;
    } else if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
        focused = false;
    }
    // ov_event stands first so that it also receives the gamepad events, which count as consumed
    // whatever it returns.
    return ov_event(event) || event.type == SDL_CONTROLLERDEVICEADDED || event.type == SDL_CONTROLLERDEVICEREMOVED;
}

bool front_end_quit_chosen() { return ov_quit_chosen(); }

void front_end_quit() { window_memory_flush(); }

void front_end_input(SDL_Window* window) {
    int w = 0, h = 0;
    SDL_GetWindowSize(window, &w, &h);
    const double now = std::chrono::duration<double>(Clock::now() - started).count();
    input_update({now, w, h, ov_is_open()});
    window_memory_update(window, now);

    // Relative mouse: wanted by a game layer while the window has the focus
    // and the menu is closed (the player gets the pointer back over the menu).
    const bool wanted = video_wants_relative_mouse() && focused && !ov_is_open();
    // Compared with SDL's actual mode, so the switch is requested only on a change.
    if (bool(SDL_GetRelativeMouseMode()) != wanted) SDL_SetRelativeMouseMode(wanted ? SDL_TRUE : SDL_FALSE);
    if (wanted && (pass_dx != 0 || pass_dy != 0)) video_add_mouse_motion(pass_dx, pass_dy);
    // Cleared even when the motion was not wanted; otherwise movement made over the open menu
    // would reach the game as one jump after it closes.
    pass_dx = pass_dy = 0;
}

// The two panels are independent, and the info line comes second so that it lies on top where they
// overlap.
void front_end_overlay(int w, int h) {
    if (ov_is_open()) draw_menu(w, h);
    if (ov_info_shown()) draw_info(w, h);
}

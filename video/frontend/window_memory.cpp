/*
 * Decides where the window opens from the stored settings, then follows the live window and writes
 * its changes back. window_placement checks the stored size and position against the connected
 * displays and clears the shared record `mem`. window_memory_update compares the window with that
 * record on each pass and delays writing a new place until it settles. window_memory_flush writes
 * a place still waiting. The record has no lock, so these calls belong on one thread, with
 * window_placement first.
 */
#include "video/frontend/window_memory.h"

#include <SDL.h>

#include <algorithm>
#include <string>
#include <vector>

#include "runtime/log.h"
#include "video/presentation_rules.h"
#include "video/settings_file.h"
#include "video/window_placement.h"

namespace {

constexpr double kStillFor = 0.5;  // seconds a moved or resized window holds before it is stored

struct Remembered {
    bool known = false;  // the first pass has seen the window
    bool fullscreen = false;
    // Left alone while the window is fullscreen, maximised or minimised, so it still holds the
    // place to return to.
    ScreenRect place;    // the last windowed place seen
    bool pending = false;
    double changed_at = 0;
};
Remembered mem;

// Prefers the area left free by taskbars and docks, then the full bounds. A display that reports
// neither is left out, so an index here need not be SDL's display number.
std::vector<ScreenRect> displays() {
    std::vector<ScreenRect> out;
    for (int i = 0; i < SDL_GetNumVideoDisplays(); ++i) {
        SDL_Rect r;
        if (SDL_GetDisplayUsableBounds(i, &r) == 0 || SDL_GetDisplayBounds(i, &r) == 0)
            out.push_back({r.x, r.y, r.w, r.h});
    }
    return out;
}

void store_place() {
    ini_set(kIniWindowSize, window_size_text(mem.place.w, mem.place.h));
    ini_set(kIniWindowPosition, window_position_text(mem.place.x, mem.place.y));
    mem.pending = false;
}

}  // namespace

WindowPlacement window_placement(const VideoOptions& options) {
    ini_use(options.ini_path);
    const WindowSize fallback = default_window_size(options);
    WindowPlacement out{int(SDL_WINDOWPOS_CENTERED), int(SDL_WINDOWPOS_CENTERED), fallback.w, fallback.h};
    const bool size_given = options.window_w != 0;

    const std::string size_text = ini_get(kIniWindowSize, "");
    if (!size_given && !size_text.empty() && !parse_window_size(size_text, out.w, out.h))
        rt_log("video: the remembered window size \"%s\" is not WIDTHxHEIGHT (at least %dx%d); the default is used",
               size_text.c_str(), kSmallestWindowW, kSmallestWindowH);

    const std::vector<ScreenRect> screens = displays();
    // -1 means no display is known, which skips the size limit below; otherwise the first one
    // serves unless a stored position selects another.
    int on = screens.empty() ? -1 : 0;
    const std::string pos_text = ini_get(kIniWindowPosition, "");
    int x = 0, y = 0;
    if (!pos_text.empty()) {
        if (!parse_window_position(pos_text, x, y)) {
            rt_log("video: the remembered window position \"%s\" is not X,Y; the window is centred", pos_text.c_str());
        } else if (int d = display_under_title({x, y, out.w, out.h}, screens); d >= 0) {
            out.x = x;
            out.y = y;
            on = d;
        } else {
            rt_log("video: the remembered window position %d,%d is off every display; the window is centred", x, y);
        }
    }
    // A stored 2560x1440 on a display with 1920x1040 usable opens at 1920x1040. The default size
    // is limited too, but a size from the options is not.
    if (on >= 0 && !size_given) {
        out.w = std::min(out.w, screens[size_t(on)].w);
        out.h = std::min(out.h, screens[size_t(on)].h);
    }
    // Clearing `known` makes the next update take the new window's state as its starting point
    // instead of writing it out.
    mem = Remembered{};
    return out;
}

void window_memory_update(SDL_Window* window, double now) {
    const Uint32 flags = SDL_GetWindowFlags(window);
    const bool fullscreen = flags & SDL_WINDOW_FULLSCREEN;
    if (!mem.known || fullscreen != mem.fullscreen) {
        const char* value = fullscreen ? "1" : "0";
        // The menu's own item may have stored it already.
        if (mem.known && ini_get(kIniFullscreen, "") != value) ini_set(kIniFullscreen, value);
        mem.fullscreen = fullscreen;
    }
    if (!fullscreen && !(flags & (SDL_WINDOW_MAXIMIZED | SDL_WINDOW_MINIMIZED))) {
        ScreenRect now_place;
        SDL_GetWindowPosition(window, &now_place.x, &now_place.y);
        SDL_GetWindowSize(window, &now_place.w, &now_place.h);
        const bool moved = now_place.x != mem.place.x || now_place.y != mem.place.y || now_place.w != mem.place.w ||
                           now_place.h != mem.place.h;
        if (moved) {
            mem.pending = mem.known;  // the place the window opened at is not a change
            mem.place = now_place;
            // Each further step restarts the wait: moves at 10.0 s and 10.3 s are stored by the
            // first pass at or after 10.8 s.
            mem.changed_at = now;
        }
    }
    mem.known = true;
    // Outside the windowed branch on purpose: a place still waiting is stored even if the window
    // has since gone fullscreen.
    if (mem.pending && now - mem.changed_at >= kStillFor) store_place();
}

void window_memory_flush() {
    if (mem.pending) store_place();
}

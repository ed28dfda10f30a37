/*
 * Opens one window on the first call and hands it back on later ones, resizing it only when its
 * size differs from the one asked for.
 */
#include "tests/support/gl_test_context.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>

#include "video/renderer/gl_window.h"

SDL_Window* gl_test_context(int w, int h) {
    static SDL_Window* window = [w, h] {
        // Overwrite 0 keeps a value the environment already has.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("MESA_SHADER_CACHE_DIR", TEST_SHADER_CACHE_DIR, 0);
        VideoOptions options;
        options.window_w = std::max(w, 640);
        options.window_h = std::max(h, 480);
        return gl_window_open(options, "test").window;
    }();
    int have_w = 0, have_h = 0;
    SDL_GetWindowSize(window, &have_w, &have_h);
    if (have_w != w || have_h != h) SDL_SetWindowSize(window, w, h);
    return window;
}

// The window and its OpenGL 4.5 core context: SDL's video and gamepad
// subsystems, the window, the context current on the calling thread, every
// entry point loaded and the debug output when asked for. Any failure is a
// fatal stop with the reason.
#pragma once

#include "video/video_options.h"

struct SDL_Window;

struct GlWindow {
    SDL_Window* window = nullptr;
    void* context = nullptr;  // SDL_GLContext
};

GlWindow gl_window_open(const VideoOptions& options, const char* title);

// The window's drawable size in pixels.
void gl_window_pixels(SDL_Window* window, int& w, int& h);

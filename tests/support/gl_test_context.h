// An OpenGL 4.5 core context for rendering tests: a window of SDL's
// offscreen driver (no X server needed), opened through the renderer's own
// start-up, with Mesa's shader cache kept inside the build tree. One per
// test process, made on first use and current on the calling thread.
#pragma once

struct SDL_Window;

// The process's test window, resized to w x h pixels.
SDL_Window* gl_test_context(int w = 640, int h = 480);

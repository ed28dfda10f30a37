// An OpenGL 4.5 core context for rendering tests: a window of SDL's
// offscreen driver (no X server needed), opened through the renderer's own
// start-up, with Mesa's shader cache kept inside the build tree. One per
// test process, made on first use and current on the calling thread.
#pragma once

struct SDL_Window;

// The process's test window, sized w x h. The offscreen driver keeps the
// drawing surface it made first (at least 640 x 480): later sizes change what
// the window reports, so the renderer places and reads its picture inside
// that surface.
SDL_Window* gl_test_context(int w = 640, int h = 480);

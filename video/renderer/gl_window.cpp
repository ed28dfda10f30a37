/*
 * Brings up SDL, the window and the OpenGL context in the order they depend on each other: context
 * attributes before the window, the context current before the functions are looked up, and the
 * functions loaded before the first GL call. Each checked failure ends in rt_die, so a returned
 * GlWindow has both members set.
 */
#include "video/renderer/gl_window.h"

#include <SDL.h>

#include <cstdlib>

#include "runtime/env_diagnostics.h"
#include "runtime/log.h"
#include "video/frontend/window_memory.h"
#include "video/renderer/gl_functions.h"

using namespace gl;

namespace {

void APIENTRY gl_debug(GLenum, GLenum type, GLuint, GLenum severity, GLsizei, const GLchar* message, const void*) {
    // Drivers may send many notifications, and these would bury the messages that matter.
    if (severity == GL_DEBUG_SEVERITY_NOTIFICATION) return;
    rt_log("gl: %s%s", type == GL_DEBUG_TYPE_ERROR ? "error: " : "", message);
}

}  // namespace

GlWindow gl_window_open(const VideoOptions& options, const char* title) {
    // Ctrl-C and SIGTERM stay with the runtime's own handlers (its quit request).
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER) != 0) rt_die("video: SDL_Init: %s", SDL_GetError());
    // Only the presence of the setting counts, not its value.
    const bool debug = env_diagnostic(EnvDiagnostic::kGlDebug) != nullptr;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    if (debug) SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, SDL_GL_CONTEXT_DEBUG_FLAG);

    const WindowPlacement place = window_placement(options);
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE;
    if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    GlWindow out;
    out.window = SDL_CreateWindow(title, place.x, place.y, place.w, place.h, flags);
    if (!out.window) rt_die("video: SDL_CreateWindow: %s", SDL_GetError());
    out.context = SDL_GL_CreateContext(out.window);
    if (!out.context) rt_die("video: no OpenGL 4.5 context: %s", SDL_GetError());
    SDL_GL_MakeCurrent(out.window, out.context);
    // The result is not checked, so a driver that refuses the interval does not stop start-up.
    SDL_GL_SetSwapInterval(options.vsync ? 1 : 0);

    if (!gl_load_functions([](const char* name) { return SDL_GL_GetProcAddress(name); }))
        rt_die("video: OpenGL functions missing");
    rt_log("video: %s, %s", reinterpret_cast<const char*>(glGetString(GL_RENDERER)),
           reinterpret_cast<const char*>(glGetString(GL_VERSION)));
    if (debug) {
        // Synchronous output runs the callback inside the GL call that caused the message, so log
        // lines keep their order and a breakpoint in gl_debug shows the caller.
        glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
        glDebugMessageCallback(gl_debug, nullptr);
    }
    return out;
}

void gl_window_pixels(SDL_Window* window, int& w, int& h) { SDL_GL_GetDrawableSize(window, &w, &h); }

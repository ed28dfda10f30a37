// The window's size, position and fullscreen state remembered between runs
// in the settings file: read when the window is made, written when they
// change. Video thread.
#pragma once

#include "video/video_options.h"

struct SDL_Window;

struct WindowPlacement {
    int x = 0, y = 0;  // screen units, or SDL's "centred" value
    int w = 0, h = 0;
};

// Where to make the window (SDL's video subsystem is up; uses the options'
// settings file). A size from the command line wins over the remembered one;
// a remembered position off every display there is now, or none, centres
// the window; a remembered size is kept within the display it opens on.
WindowPlacement window_placement(const VideoOptions& options);

// Each pass of the frame loop: a change of the fullscreen state is stored at
// once; the windowed size and position (not while fullscreen, maximised or
// minimised) once they have held still for half a second, so dragging the
// window does not write the file on every step. `now` in seconds.
void window_memory_update(SDL_Window* window, double now);

// Stores a size or position still waiting (the program is quitting).
void window_memory_flush();

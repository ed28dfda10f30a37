// The front end's part of the video thread (key bindings, host pads, the
// overlay menu and text, relative mouse), as the frame loop calls it.
#pragma once

#include "video/video_options.h"

union SDL_Event;
struct SDL_Window;

// Start-up, after the window exists: key bindings, face-button mode and
// glyphs, the overlay's stored settings, "PELLAM_OVERLAY".
void front_end_start(SDL_Window* window, const VideoOptions& options);

// One host event; true when the front end consumed it (F1, F2, events while
// the menu is open, gamepads added or removed), so the loop's own keys
// (fullscreen, trace) do not see it.
bool front_end_event(const SDL_Event& event);

// The overlay menu's quit item was chosen.
bool front_end_quit_chosen();

// The loop is about to end the process: store what is still waiting (the
// window's place).
void front_end_quit();

// Once per pass: publish the pad states (cleared while the menu is open),
// follow the relative mouse mode, remember the window's place.
void front_end_input(SDL_Window* window);

// During presentation, after the picture: the overlay onto the window of
// w x h pixels (the default framebuffer is bound).
void front_end_overlay(int w, int h);

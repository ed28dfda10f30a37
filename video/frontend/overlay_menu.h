// The in-game menu: pages of items driven by keyboard and gamepad events,
// each change applied at once and stored in the settings or key file; and
// the info line with the frame rate. Runs on the video thread.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "video/frontend/overlay_text.h"
#include "video/video_options.h"

union SDL_Event;

// What the menu changes outside itself, provided by the frame loop.
struct OvHost {
    std::function<bool()> fullscreen;               // the window's fullscreen flag
    std::function<void(bool)> set_fullscreen;
    std::function<void(int)> set_swap_interval;
    std::function<void()> samplers_changed;         // the anisotropic level changed
};

// Takes the live options (the menu edits vsync, fps_cap, aniso and
// button_icons in place), reads "scale" from the settings file and applies
// PELLAM_OVERLAY ("m" opens the menu, "i" shows the info line).
void ov_init(VideoOptions& live, OvHost host);

// Handles one event: F1 and the Guide button toggle the menu, F2 the info
// line; while the menu is open it takes keys, mouse buttons and gamepad
// buttons. True when the event was the menu's (nothing else acts on it).
bool ov_event(const SDL_Event& event);

bool ov_is_open();
bool ov_info_shown();
bool ov_quit_chosen();  // the quit item was chosen

enum OvPage { kOvSettings = 0, kOvPadButtons = 1, kOvKeyboardKeys = 2 };
int ov_page();
int ov_selected();

// The panel: its lines for the current state, and whether the texture built
// from them is out of date (every event while open, opening and closing).
std::vector<OvLine> ov_panel_lines();
bool ov_panel_stale();
void ov_panel_built();

// Text sizes for a window height, and the panel width.
struct OvGeometry {
    int size;         // text size in pixels per em
    int line_height;
    int panel_width;
};
OvGeometry ov_geometry(int window_w, int window_h);

// The info line's text.
std::string ov_info_text(double fps);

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

// Text sizes for a window, the panel width, and how much of a page fits.
// From 448 pixels high the size follows the height; below, it is 14, shrunk
// (down to kOvSmallestText) until the longest page fits; when even that does
// not fit, the panel shows `rows` items at a time and scrolls with the
// selection. A narrowed panel gets the short hint.
constexpr int kOvSmallestText = 11;
struct OvGeometry {
    int size = 14;  // text size in pixels per em
    int line_height = 21;
    int panel_width = 420;
    int rows = 1 << 20;   // item lines shown at most
    bool narrow = false;  // the window narrowed the panel
};
OvGeometry ov_geometry(int window_w, int window_h);
// The height of the panel image for `lines` lines at this geometry.
int ov_panel_height(const OvGeometry& g, int lines);

// The panel: its lines for the current state laid out for `g` (the title,
// the items in view, the hint), and whether the texture built from them is
// out of date (every event while open, opening and closing).
std::vector<OvLine> ov_panel_lines(const OvGeometry& g = OvGeometry{});
bool ov_panel_stale();
void ov_panel_built();

// The info line's text.
std::string ov_info_text(double fps);

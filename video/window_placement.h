// The window's remembered place: its size, position and fullscreen state as
// the settings file keeps them between runs, and the check that a remembered
// position still lies on one of the displays there are now. No SDL here.
#pragma once

#include <string>
#include <vector>

// Settings keys (the values the front end writes: "1280x720", "100,80",
// "1" or "0").
inline constexpr char kIniWindowSize[] = "window_size";
inline constexpr char kIniWindowPosition[] = "window_position";
inline constexpr char kIniFullscreen[] = "fullscreen";

// The smallest window the settings may ask for (as --window takes it).
inline constexpr int kSmallestWindowW = 64, kSmallestWindowH = 48;

struct ScreenRect {
    int x = 0, y = 0, w = 0, h = 0;  // screen units
};

// "WIDTHxHEIGHT", at least the smallest window; false for anything else.
bool parse_window_size(const std::string& text, int& w, int& h);
// "X,Y"; either may be negative (displays left of or above the first).
bool parse_window_position(const std::string& text, int& x, int& y);
std::string window_size_text(int w, int h);
std::string window_position_text(int x, int y);

// The display the window's title strip lies on (enough of it to grab and
// move the window), or -1 when it is off every display.
int display_under_title(const ScreenRect& window, const std::vector<ScreenRect>& displays);

#include "video/window_placement.h"

#include <algorithm>
#include <charconv>

namespace {

// The top strip of a window that must lie on a display: enough of the title
// bar to grab (or, without decorations, of the window's top edge).
constexpr int kTitleStripH = 32, kGrabW = 64, kGrabH = 16;

// Two integers separated by `separator`, nothing else.
bool parse_pair(const std::string& text, char separator, int& a, int& b) {
    const char* p = text.data();
    const char* end = p + text.size();
    auto [mid, ea] = std::from_chars(p, end, a);
    if (ea != std::errc{} || mid == end || *mid != separator) return false;
    auto [last, eb] = std::from_chars(mid + 1, end, b);
    return eb == std::errc{} && last == end && mid + 1 != last;
}

}  // namespace

bool parse_window_size(const std::string& text, int& w, int& h) {
    int a = 0, b = 0;
    if (!parse_pair(text, 'x', a, b) || a < kSmallestWindowW || b < kSmallestWindowH) return false;
    w = a;
    h = b;
    return true;
}

bool parse_window_position(const std::string& text, int& x, int& y) { return parse_pair(text, ',', x, y); }

std::string window_size_text(int w, int h) { return std::to_string(w) + "x" + std::to_string(h); }
std::string window_position_text(int x, int y) { return std::to_string(x) + "," + std::to_string(y); }

int display_under_title(const ScreenRect& window, const std::vector<ScreenRect>& displays) {
    const int strip_h = std::min(window.h, kTitleStripH);
    for (size_t i = 0; i < displays.size(); ++i) {
        const ScreenRect& d = displays[i];
        const int w = std::min(window.x + window.w, d.x + d.w) - std::max(window.x, d.x);
        const int h = std::min(window.y + strip_h, d.y + d.h) - std::max(window.y, d.y);
        if (w >= std::min(kGrabW, window.w) && h >= std::min(kGrabH, strip_h)) return int(i);
    }
    return -1;
}

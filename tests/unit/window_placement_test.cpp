#include "video/window_placement.h"

#include <gtest/gtest.h>

namespace {

TEST(WindowPlacement, RememberedValuesParseStrictly) {
    const struct {
        const char* text;
        bool size_ok, position_ok;
    } cases[] = {
        {"1280x720", true, false}, {"64x48", true, false},   {"63x48", false, false}, {"1280x", false, false},
        {"x720", false, false},    {"1280 x 720", false, false}, {"1280x720x", false, false},
        {"-1280x720", false, false}, {"", false, false},     {"100,80", false, true}, {"-1920,-40", false, true},
        {"100,", false, false},    {",80", false, false},    {"100,80,", false, false}, {"1e3,5", false, false},
        {"99999999999,0", false, false},
    };
    for (const auto& c : cases) {
        int a = -7, b = -7;
        EXPECT_EQ(parse_window_size(c.text, a, b), c.size_ok) << c.text;
        a = b = -7;
        EXPECT_EQ(parse_window_position(c.text, a, b), c.position_ok) << c.text;
    }
    int w = 0, h = 0, x = 0, y = 0;
    ASSERT_TRUE(parse_window_size(window_size_text(1600, 900), w, h));
    ASSERT_TRUE(parse_window_position(window_position_text(-1920, -40), x, y));
    EXPECT_EQ((std::vector{w, h, x, y}), (std::vector{1600, 900, -1920, -40}));
}

TEST(WindowPlacement, TheTitleStripMustLieOnADisplay) {
    // A 1920x1080 display with a 1280x1024 one to its left, 56 units lower.
    const std::vector<ScreenRect> displays = {{0, 0, 1920, 1080}, {-1280, 56, 1280, 1024}};
    const struct {
        ScreenRect window;
        int display;
    } cases[] = {
        {{100, 100, 960, 720}, 0},
        {{-1000, 200, 960, 720}, 1},
        {{-40, 300, 960, 720}, 0},           // across the seam, mostly on the first
        {{-1000, 0, 960, 720}, -1},          // the title bar is above the second display's top
        {{-1000, 40, 960, 720}, 1},          // 16 units of the strip on the second display
        {{1900, 100, 960, 720}, -1},         // only 20 units left on the first display
        {{1856, 100, 960, 720}, 0},          // 64 units left: enough to grab
        {{100, 1070, 960, 720}, -1},         // below the bottom edge
        {{100, -20, 960, 720}, -1},          // the title strip is mostly above the top edge
        {{5000, 5000, 960, 720}, -1},
        {{1880, 100, 40, 30}, 0},            // a window smaller than the grab area
    };
    for (const auto& c : cases)
        EXPECT_EQ(display_under_title(c.window, displays), c.display)
            << c.window.x << "," << c.window.y << " " << c.window.w << "x" << c.window.h;
    EXPECT_EQ(display_under_title({0, 0, 960, 720}, {}), -1);
}

}  // namespace

/*
 * Renders menu lines into RGBA buffers in memory and checks the returned height, the alpha values
 * and, for two typical panels, the whole picture against a stored PNG. The width, line height and
 * text size are passed in, and the height that ov_render returns is what the checks use to index
 * or compare the buffer.
 */
#include "video/frontend/overlay_text.h"

#include <gtest/gtest.h>

#include "tests/frontend/picture_compare.h"

namespace {

TEST(OverlayText, Geometry) {
    std::vector<uint8_t> out = {1, 2, 3};
    const std::vector<OvLine> three = {{"SETTINGS", kOvTitle}, {"Resume", kOvSelected}, {"VSync\tOff", kOvItem}};
    // Three lines of 30 and half a line of space above and below: 90 + 30 = 120.
    EXPECT_EQ(ov_render(three, 300, 30, 20, out), 120);
    EXPECT_EQ(out.size(), 300u * 120 * 4);
    std::vector<uint8_t> untouched = {1, 2, 3};
    // Too many lines, too narrow a panel or no lines at all return 0 and leave the buffer as it
    // was.
    EXPECT_EQ(ov_render(std::vector<OvLine>(150, OvLine{"x", kOvItem}), 300, 30, 20, untouched), 0);
    EXPECT_EQ(ov_render(three, 15, 30, 20, untouched), 0);
    EXPECT_EQ(ov_render({}, 300, 30, 20, untouched), 0);
    EXPECT_EQ(untouched, (std::vector<uint8_t>{1, 2, 3}));
    // Every fourth byte from index 3 is an alpha value, and the panel has the same one throughout.
    for (size_t i = 3; i < out.size(); i += 4) ASSERT_EQ(out[i], 240);
}

TEST(OverlayText, InfoLineIsARoundedPill) {
    std::vector<uint8_t> out;
    const int w = 5 * 33, h = ov_render({{"60 FPS", kOvInfo}}, w, 49, 33, out);
    ASSERT_EQ(h, 2 * 24 + 49);
    // The corners are cut away to alpha 0, while the middle of the top edge is as opaque as the
    // centre.
    auto alpha = [&](int x, int y) { return out[(size_t(y) * w + x) * 4 + 3]; };
    EXPECT_EQ(alpha(0, 0), 0);
    EXPECT_EQ(alpha(w - 1, h - 1), 0);
    EXPECT_EQ(alpha(w / 2, h / 2), 215);
    EXPECT_EQ(alpha(w / 2, 0), 215);
    EXPECT_EQ(compare_with_reference("overlay_info", out, w, h), "");
}

TEST(OverlayText, MenuPanelPicture) {
    const std::vector<OvLine> lines = {
        {"SETTINGS", kOvTitle},
        {"Resume", kOvSelected},
        {"Fullscreen\tOff", kOvItem},
        {"Frame limit\t60 fps", kOvItem},
        {"Button prompts\tAuto (last used)", kOvItem},
        {"Quit game", kOvItem},
        {"Up/Down choose    Left/Right/Enter change    Esc back", kOvHint},
    };
    std::vector<uint8_t> out;
    const int w = 30 * 22, h = ov_render(lines, w, 33 + 4, 22, out);
    ASSERT_GT(h, 0);
    EXPECT_EQ(compare_with_reference("overlay_menu", out, w, h), "");
}

}  // namespace

/*
 * Drives the settings menu with made-up SDL events and checks the panel text, the selection and
 * what each change stores. A press goes into SDL's queue, and pump() hands it first to the input
 * code and then to the menu, which alters the shared options, calls the fixture's callbacks and
 * writes the settings or key file. The scrolling test asks for the panel lines of a small window's
 * geometry, and the geometry test needs no open menu.
 */
#include "video/frontend/overlay_menu.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "video/frontend/host_input.h"
#include "video/glyphs.h"
#include "video/pad_states.h"
#include "video/settings_file.h"

namespace {

namespace fs = std::filesystem;

// The menu and input code keep their state outside this object, so SetUp points them at files in a
// new directory and TearDown closes the menu again.
class OverlayMenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "menu_XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        root = tmpl;
        live.keys_path = root + "/keys.txt";
        live.ini_path = root + "/tandemry.ini";
        ini_use(live.ini_path);
        input_init({}, live.keys_path);
        // The menu works on live itself: its changes show up there, and a value that a test puts
        // into live shows up in the panel. The callbacks take the place of the window and renderer
        // by recording into members, so they are valid only while this fixture lives.
        ov_init(live, {[this] { return fullscreen; }, [this](bool on) { fullscreen = on; },
                       [this](int n) { swap_interval = n; }, [this] { ++sampler_changes; }});
    }
    void TearDown() override {
        // F1 closes the menu from whatever page it is on. Left open, it would make the next test's
        // first F1 close it instead of opening it.
        if (ov_is_open()) press(SDL_SCANCODE_F1);
        ini_use("");
        fs::remove_all(root);
    }
    // The frame loop's event step: the input code sees every event, the
    // menu takes what is its own.
    void pump() {
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            input_event(e);
            ov_event(e);
        }
    }
    // Queues a key down and a key up for each repetition and handles them all in one pump, so no
    // key is still held on return.
    void press(SDL_Scancode sc, int times = 1) {
        for (int i = 0; i < times; ++i)
            for (Uint32 type : {SDL_KEYDOWN, SDL_KEYUP}) {
                SDL_Event e{};
                e.type = type;
                e.key.keysym.scancode = sc;
                SDL_PushEvent(&e);
            }
        pump();
    }
    // No controller has to be attached, since the events are put straight into the queue with only
    // their type and button set.
    void pad_press(int button) {
        for (Uint32 type : {SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLERBUTTONUP}) {
            SDL_Event e{};
            e.type = type;
            e.cbutton.button = Uint8(button);
            SDL_PushEvent(&e);
        }
        pump();
    }
    std::string settings() {
        std::ifstream in(live.ini_path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // The index is an Item value or a row of a sub-page, counted from 0. at() throws if the panel
    // has no such line.
    std::string line(int i) { return ov_panel_lines().at(size_t(i) + 1).text; }  // after the title

    std::string root;
    VideoOptions live;
    bool fullscreen = false;
    int swap_interval = -1, sampler_changes = 0;
};

// Follows the order of the settings page from the top. The tests use these values as row numbers
// and as counts of key presses, so an item added to the menu has to be added here at the same
// place.
enum Item { kResume, kFullscreen, kVSync, kFrameLimit, kAniso, kResolution, kPrompts, kFace, kVibration,
            kPadPage, kKeyPage, kQuit };

// One long walk down the page: each step starts from the row where the one before it ended, so
// adding or removing a press shifts everything after it.
TEST_F(OverlayMenuTest, OpensOnF1AndWrapsAndChangesAreStored) {
    press(SDL_SCANCODE_F1);
    ASSERT_TRUE(ov_is_open());
    EXPECT_EQ(ov_panel_lines().front().text, "SETTINGS");
    EXPECT_EQ(ov_panel_lines().back().text, "Up/Down choose    Left/Right/Enter change    Esc back");
    // Up from row 0 wraps to row 11. The two S presses, which act as Down, then go by way of row 0
    // to row 1.
    press(SDL_SCANCODE_UP);
    EXPECT_EQ(ov_selected(), kQuit);
    press(SDL_SCANCODE_S, 2);
    EXPECT_EQ(ov_selected(), kFullscreen);
    EXPECT_EQ(line(kFullscreen), "Fullscreen\tOff");
    EXPECT_EQ(ov_panel_lines()[1 + kFullscreen].style, kOvSelected);
    press(SDL_SCANCODE_RETURN);
    EXPECT_TRUE(fullscreen);
    press(SDL_SCANCODE_DOWN);
    press(SDL_SCANCODE_D);
    EXPECT_EQ(live.vsync, 1u);
    EXPECT_EQ(swap_interval, 1);
    // Each change is in the file at once, without closing the menu.
    EXPECT_EQ(settings(), "fullscreen = 1\r\nvsync = 1\r\n");

    // The frame limit: Left from none goes to 144, Enter from 144 to none;
    // a cap from the command line that is not in the list counts as none.
    press(SDL_SCANCODE_DOWN);
    press(SDL_SCANCODE_LEFT);
    EXPECT_EQ(live.fps_cap, 144);
    EXPECT_EQ(line(kFrameLimit), "Frame limit\t144 fps");
    press(SDL_SCANCODE_RETURN);
    EXPECT_EQ(live.fps_cap, 0);
    EXPECT_EQ(line(kFrameLimit), "Frame limit\tOff");
    EXPECT_EQ(ini_get("fps_cap", ""), "off");
    live.fps_cap = 75;
    EXPECT_EQ(line(kFrameLimit), "Frame limit\t75 fps");
    // Since 75 counts as none, Right goes to the first cap in the list, 30.
    press(SDL_SCANCODE_RIGHT);
    EXPECT_EQ(live.fps_cap, 30);

    press(SDL_SCANCODE_DOWN);
    // 16 is the end of the list, so Right wraps to 1, which the panel shows as Off.
    live.aniso = 16;
    press(SDL_SCANCODE_RIGHT);
    EXPECT_EQ(live.aniso, 1);
    EXPECT_EQ(line(kAniso), "Anisotropic filtering\tOff");
    EXPECT_EQ(sampler_changes, 1);
    EXPECT_EQ(ini_get("aniso", ""), "1");

    press(SDL_SCANCODE_DOWN);
    press(SDL_SCANCODE_LEFT);
    EXPECT_EQ(line(kResolution), "Resolution (next start)\t4x");
    EXPECT_EQ(ini_get("scale", ""), "4");

    press(SDL_SCANCODE_DOWN);
    press(SDL_SCANCODE_RIGHT);
    EXPECT_EQ(live.button_icons, "xbox");
    EXPECT_EQ(glyphs_family(), kGlyphsXbox);
    EXPECT_EQ(line(kPrompts), "Button prompts\tXbox");

    press(SDL_SCANCODE_DOWN);
    EXPECT_EQ(line(kFace), "Face buttons\tBy label (Cross = jump)");
    press(SDL_SCANCODE_RETURN);
    EXPECT_FALSE(input_face_by_label());
    EXPECT_EQ(ini_get("face", ""), "position");

    press(SDL_SCANCODE_DOWN);
    press(SDL_SCANCODE_RETURN);
    EXPECT_FALSE(input_rumble_enabled());
    EXPECT_EQ(ini_get("rumble", ""), "0");
    // Switches rumble on again, so the test does not end with it disabled.
    press(SDL_SCANCODE_RETURN);

    // Escape on the first page closes the menu; the panel is stale after every event.
    ov_panel_built();
    EXPECT_FALSE(ov_panel_stale());
    press(SDL_SCANCODE_ESCAPE);
    EXPECT_FALSE(ov_is_open());
    EXPECT_TRUE(ov_panel_stale());
    // F2 toggles the info line, open or closed.
    bool info = ov_info_shown();
    press(SDL_SCANCODE_F2);
    EXPECT_NE(ov_info_shown(), info);
    press(SDL_SCANCODE_F2);
}

TEST_F(OverlayMenuTest, GamepadRebindingTakesTheButtonFromAnotherAction) {
    pad_press(kPadGuide);
    ASSERT_TRUE(ov_is_open());
    // Starting at row 0, kPadPage presses end on the row with that number.
    for (int i = 0; i < kPadPage; ++i) pad_press(kPadDpadDown);
    pad_press(kPadSouth);
    ASSERT_EQ(ov_page(), kOvPadButtons);
    EXPECT_EQ(ov_panel_lines().front().text, "GAMEPAD BUTTONS");
    // Zoom to the west button, then jump to it.
    pad_press(kPadDpadDown);
    pad_press(kPadDpadDown);
    pad_press(kPadSouth);
    EXPECT_EQ(line(2), "Zoom\tpress a button...");
    EXPECT_EQ(ov_panel_lines().back().text, "Esc: cancel");
    // The press that answers a capture is bound and does nothing else: the selection stays on row
    // 2.
    pad_press(kPadWest);
    EXPECT_EQ(line(2), "Zoom\tx");
    pad_press(kPadDpadUp);
    pad_press(kPadSouth);
    press(SDL_SCANCODE_K);  // a key does not answer a gamepad capture
    pad_press(kPadWest);
    // Bind 0 is jump and bind 1 is zoom, with -1 for the default. A button serves one action, so
    // giving x to jump takes it from zoom.
    EXPECT_EQ(input_pad_bind(0), kPadWest);
    EXPECT_EQ(input_pad_bind(1), -1);
    EXPECT_EQ(line(2), "Zoom\tdefault");
    // The "?" fallback tells an entry stored as empty from one that is not in the file.
    EXPECT_EQ(ini_get("pad_zoom", "?"), "");
    EXPECT_EQ(ini_get("pad_jump", ""), "x");
    // Reset, and back with the gamepad's right face button.
    pad_press(kPadDpadUp);
    pad_press(kPadDpadUp);
    // The two presses up went from row 1 to row 0 and wrapped to the last row, which resets the
    // buttons.
    pad_press(kPadSouth);
    EXPECT_EQ(input_pad_bind(0), -1);
    EXPECT_EQ(ini_get("pad_jump", "?"), "");
    pad_press(kPadEast);
    EXPECT_EQ(ov_page(), kOvSettings);
    pad_press(kPadStart);
    EXPECT_FALSE(ov_is_open());
}

TEST_F(OverlayMenuTest, KeyboardRebindingWritesTheKeyFile) {
    press(SDL_SCANCODE_F1);
    // Up twice from row 0 wraps to 11 and then reaches 10, the keyboard page.
    press(SDL_SCANCODE_UP, 2);
    press(SDL_SCANCODE_RETURN);
    ASSERT_EQ(ov_page(), kOvKeyboardKeys);
    press(SDL_SCANCODE_DOWN, 5);  // the swap action
    press(SDL_SCANCODE_RETURN);
    EXPECT_EQ(line(5), "Swap Kip / Wren\tpress a key...");
    press(SDL_SCANCODE_ESCAPE);  // cancels the capture only
    EXPECT_TRUE(ov_is_open());
    EXPECT_EQ(line(5), "Swap Kip / Wren");
    press(SDL_SCANCODE_RETURN);
    press(SDL_SCANCODE_G);
    std::ifstream in(live.keys_path, std::ios::binary);
    std::string text(std::istreambuf_iterator<char>(in), {});
    // The swap action writes two buttons, ZL and Minus, from one captured key. The leading line
    // break ties each match to the start of a line.
    EXPECT_NE(text.find("\r\nZL = G\r\n"), std::string::npos);
    EXPECT_NE(text.find("\r\nMinus = G\r\n"), std::string::npos);
    // The new key must also be in force in the input code, not just in the file.
    bool bound = false;
    for (const Binding& b : input_keys().bindings) bound |= b.classic && b.scancode == SDL_SCANCODE_G;
    EXPECT_TRUE(bound);

    // Reset keyboard keys: the default file again.
    press(SDL_SCANCODE_DOWN, 4);
    // Four rows below the swap action, on row 9.
    press(SDL_SCANCODE_RETURN);
    std::ifstream again(live.keys_path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(again), {}), kDefaultKeys);

    // F1 while a capture waits closes the menu and drops the capture.
    press(SDL_SCANCODE_UP, 3);
    press(SDL_SCANCODE_RETURN);
    press(SDL_SCANCODE_F1);
    EXPECT_FALSE(ov_is_open());
    press(SDL_SCANCODE_F1);
    // Opening again starts on the settings page, and the normal hint shows that no capture is
    // waiting.
    EXPECT_EQ(ov_page(), kOvSettings);
    EXPECT_EQ(ov_panel_lines().back().text, "Up/Down choose    Left/Right/Enter change    Esc back");
    press(SDL_SCANCODE_ESCAPE);
}

TEST_F(OverlayMenuTest, TheGuestSeesNothingWhileOpen) {
    press(SDL_SCANCODE_F1);
    // Pushed by hand because press() would release the key as well. It has to be down while
    // input_update runs for the empty button state to mean anything.
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.scancode = SDL_SCANCODE_J;  // the punch key, nothing in the menu
    SDL_PushEvent(&e);
    pump();
    ASSERT_TRUE(ov_is_open());
    input_update({1e6, 960, 720, ov_is_open()});
    EXPECT_EQ(video_classic(0).buttons, 0u);
    // Released before the menu closes, so the input code is not left with a held key.
    e.type = SDL_KEYUP;
    SDL_PushEvent(&e);
    pump();
    press(SDL_SCANCODE_F1);
}

// In these rows the line height is one and a half times the text size, rounded down: 33 gives 49.
// The panel is 30 times the text size, or the window width less 20 where that is smaller, which is
// what narrow reports: at 320 wide, 11 * 30 = 330 does not fit and 300 is used.
TEST(OverlayGeometry, TextSizeFollowsTheWindowHeightAndSmallWindowsShrinkThenScroll) {
    constexpr int kAll = 12;  // the settings page's items
    const struct {
        int w, h, size, line, panel, rows;
        bool narrow;
    } cases[] = {{640, 400, 14, 21, 420, kAll, false},   {1920, 1080, 33, 49, 990, kAll, false},
                 {2560, 1440, 40, 60, 1200, kAll, false}, {300, 2000, 40, 60, 280, kAll, true},
                 {480, 340, 11, 16, 330, kAll, false},    {320, 240, 11, 16, 300, 8, true},
                 {160, 120, 11, 16, 140, 2, true}};
    for (const auto& c : cases) {
        const OvGeometry g = ov_geometry(c.w, c.h);
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        EXPECT_EQ(g.size, c.size);
        EXPECT_EQ(g.line_height, c.line);
        EXPECT_EQ(g.panel_width, c.panel);
        // rows tells how many items fit and can be more than the page has, so it is cut to 12.
        EXPECT_EQ(std::min(g.rows, kAll), c.rows);
        EXPECT_EQ(g.narrow, c.narrow);
        if (c.h >= 240) {
            // The 2 extra lines are the title and the hint. The 160x120 window is left out of this
            // check.
            EXPECT_LE(ov_panel_height(g, std::min(g.rows, kAll) + 2), c.h - 20) << "the panel leaves the window";
        }
    }
    EXPECT_EQ(ov_info_text(59.6), "60 FPS");
}

TEST_F(OverlayMenuTest, ASmallWindowScrollsWithTheSelectionAndMarksWhatIsHidden) {
    const OvGeometry g = ov_geometry(320, 240);
    // Cuts each line at the tab, so only the labels are compared and not the values. A line
    // without a tab is kept whole.
    auto texts = [&] {
        std::vector<std::string> out;
        for (const OvLine& l : ov_panel_lines(g)) out.push_back(l.text.substr(0, l.text.find('\t')));
        return out;
    };
    press(SDL_SCANCODE_F1);
    std::vector<OvLine> lines = ov_panel_lines(g);
    ASSERT_EQ(lines.size(), 10u);  // title, eight items, hint
    EXPECT_EQ(lines[1].text, "Resume");
    EXPECT_EQ(lines[1].style, kOvSelected);
    EXPECT_EQ(lines[1].marks, 0);
    EXPECT_EQ(lines[8].marks, kOvMoreBelow);
    EXPECT_EQ(lines.back().text, "Arrows choose, change    Esc back");

    press(SDL_SCANCODE_UP);  // wraps to the last item, which scrolls into view at the bottom
    lines = ov_panel_lines(g);
    EXPECT_EQ(lines[8].text, "Quit game");
    EXPECT_EQ(lines[8].style, kOvSelected);
    EXPECT_EQ(lines[8].marks, 0);
    EXPECT_EQ(lines[1].marks, kOvMoreAbove);
    // With the last of 12 items at the bottom of 8 rows, the view runs from item 4 to item 11, and
    // item 4 is the anisotropy one.
    EXPECT_EQ(lines[1].text.substr(0, 11), "Anisotropic");

    // Moving up inside the view does not scroll; past its top it scrolls by one.
    const std::vector<std::string> before = texts();
    // Seven steps go from item 11 to item 4, the top row of the view. The next one reaches item 3,
    // the frame limit, and has to scroll.
    press(SDL_SCANCODE_UP, 7);
    EXPECT_EQ(texts(), before);
    EXPECT_EQ(ov_panel_lines(g)[1].style, kOvSelected);
    press(SDL_SCANCODE_UP);
    EXPECT_EQ(texts()[1], "Frame limit");
    EXPECT_EQ(ov_panel_lines(g)[1].marks, kOvMoreAbove);

    // A new page starts at its top.
    press(SDL_SCANCODE_UP, 2);
    // The two presses up led from item 3 to item 1, so kPadPage - 1 steps down land on kPadPage.
    press(SDL_SCANCODE_DOWN, kPadPage - 1);
    ASSERT_EQ(ov_selected(), kPadPage);
    press(SDL_SCANCODE_RETURN);
    EXPECT_EQ(texts()[1], "Back");
}

}  // namespace

// Input through the frame loop's own path: every pending event goes to
// front_end_event, then the pass's input step runs, as video_run does. A
// virtual gamepad is plugged in and out and opens the menu with its Guide
// button; relative mouse motion reaches the game only while it is wanted,
// the window has the focus and the menu is closed.
#include <SDL.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/frontend/log_capture.h"
#include "tests/frontend/virtual_pad.h"
#include "tests/support/gl_test_context.h"
#include "video/frontend/overlay_menu.h"
#include "video/mouse_motion.h"
#include "video/pad_state.h"
#include "video/renderer/front_end_steps.h"
#include "video/renderer/renderer.h"

namespace {

namespace fs = std::filesystem;

class FrontEndInput : public testing::Test {
protected:
    static void SetUpTestSuite() {
        window_ = gl_test_context(320, 240);
        // SDL drops gamepad input while no window of the program has the
        // focus, and the offscreen driver's windows never get it.
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        std::string tmpl = (fs::temp_directory_path() / "front_end_input_XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        root_ = tmpl;
        g_video.opt = VideoOptions{};
        g_video.opt.keys_path = root_ + "/keys.txt";
        g_video.opt.ini_path = root_ + "/tandemry.ini";
        front_end_start(window_, g_video.opt);
    }
    static void TearDownTestSuite() { fs::remove_all(root_); }

    // One pass of the loop's event and input steps.
    static void pass() {
        SDL_Event e;
        while (SDL_PollEvent(&e)) front_end_event(e);
        front_end_input(window_);
    }
    // SDL holds back a Guide release that follows its press within a
    // quarter second, and drops a new press until then.
    static void guide(VirtualPad& pad) {
        pad.button(SDL_CONTROLLER_BUTTON_GUIDE, true);
        pass();
        pad.button(SDL_CONTROLLER_BUTTON_GUIDE, false);
        SDL_Delay(300);
        pass();
    }
    static void push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }
    static void focus(bool on) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = on ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST;
        push(e);
    }
    static void motion(int dx, int dy) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.xrel = dx;
        e.motion.yrel = dy;
        push(e);
    }
    static void key(SDL_Scancode sc) {
        for (Uint32 type : {SDL_KEYDOWN, SDL_KEYUP}) {
            SDL_Event e{};
            e.type = type;
            e.key.keysym.scancode = sc;
            push(e);
        }
    }
    static std::pair<float, float> taken() {
        float dx = 0, dy = 0;
        video_take_mouse_motion(dx, dy);
        return {dx, dy};
    }

    static SDL_Window* window_;
    static std::string root_;
};
SDL_Window* FrontEndInput::window_ = nullptr;
std::string FrontEndInput::root_;

TEST_F(FrontEndInput, AGamepadPluggedInPlaysOpensTheMenuWithGuideAndLeaves) {
    pass();
    LogCapture log;
    {
        VirtualPad pad(0x045e, 0x028e, "Loop pad");
        ASSERT_TRUE(pad.ok()) << SDL_GetError();
        pass();
        ASSERT_NE(log.text().find("video: pad \"Loop pad\" (xbox360) on channel 1"), std::string::npos) << log.text();

        pad.button(SDL_CONTROLLER_BUTTON_A, true);
        pass();
        EXPECT_EQ(video_classic(0).buttons, kClassicA);

        // Guide opens the menu: the guest sees the pad, nothing pressed; the
        // d-pad moves the selection.
        guide(pad);
        pad.button(SDL_CONTROLLER_BUTTON_DPAD_DOWN, true);
        pass();
        pad.button(SDL_CONTROLLER_BUTTON_DPAD_DOWN, false);
        pass();
        ASSERT_TRUE(ov_is_open());
        EXPECT_EQ(ov_selected(), 1);
        EXPECT_TRUE(video_classic(0).connected);
        EXPECT_EQ(video_classic(0).buttons, 0u);

        // Guide again closes it; A, held through the menu, counts only once
        // pressed anew.
        guide(pad);
        ASSERT_FALSE(ov_is_open());
        EXPECT_EQ(video_classic(0).buttons, 0u);
        pad.button(SDL_CONTROLLER_BUTTON_A, false);
        pass();
        pad.button(SDL_CONTROLLER_BUTTON_A, true);
        pass();
        EXPECT_EQ(video_classic(0).buttons, kClassicA);
    }
    pass();  // unplugged
    EXPECT_NE(log.text().find("video: pad \"Loop pad\" off channel 1\n"), std::string::npos) << log.text();
}

TEST_F(FrontEndInput, RelativeMouseMotionOnlyWhenWantedFocusedAndTheMenuClosed) {
    pass();
    taken();
    focus(true);
    motion(5, 3);
    pass();
    EXPECT_EQ(taken(), std::make_pair(0.0f, 0.0f)) << "no game layer asked for relative motion";

    video_set_relative_mouse(true);
    motion(5, 3);
    motion(2, -1);
    pass();
    pass();
    EXPECT_EQ(taken(), std::make_pair(7.0f, 2.0f));
    EXPECT_EQ(taken(), std::make_pair(0.0f, 0.0f)) << "taking the motion does not reset it";

    focus(false);
    motion(4, 4);
    pass();
    EXPECT_EQ(taken(), std::make_pair(0.0f, 0.0f)) << "motion counted without the focus";
    focus(true);

    key(SDL_SCANCODE_F1);
    pass();
    ASSERT_TRUE(ov_is_open());
    motion(9, 9);
    pass();
    EXPECT_EQ(taken(), std::make_pair(0.0f, 0.0f)) << "motion counted while the menu is open";
    key(SDL_SCANCODE_F1);
    motion(-3, 1);
    pass();
    EXPECT_FALSE(ov_is_open());
    EXPECT_EQ(taken(), std::make_pair(-3.0f, 1.0f));
    video_set_relative_mouse(false);
    pass();
}

}  // namespace

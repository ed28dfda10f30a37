/*
 * Runs the input code as a frame loop would: tests queue SDL events or change virtual pads,
 * update() pumps the events into input_event and calls input_update, and video_pad() and
 * video_classic() then give the state the guest would read. Nothing a test presses shows before
 * the next update(). The input code's state outlives a test, so the clock keeps rising, pressed
 * keys are released again, and TearDown unplugs the pads and stops the rumble.
 */
#include "video/frontend/host_input.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "tests/frontend/log_capture.h"
#include "tests/frontend/virtual_pad.h"
#include "video/glyphs.h"
#include "video/pad_states.h"
#include "video/settings_file.h"

namespace {

namespace fs = std::filesystem;

class HostInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "input_XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        root = tmpl;
        keys = root + "/keys.txt";
        ini_use("");
        // The input code's clock only moves forward, across tests too.
        static double clock = 0;
        // Times are in seconds; the gap of 1000 keeps one test's timing out of the next.
        now = clock += 1000;
    }
    void TearDown() override {
        // The pads go first, and pump() delivers their removal before the last update.
        pads.clear();
        pump();
        for (int c = 0; c < kPadChannels; ++c) video_set_rumble(c, false);
        update();
        fs::remove_all(root);
    }
    void init(InputOptions options = {}, const char* key_text = nullptr) {
        // The temporary stream closes at the end of this statement, so the file is complete before
        // input_init reads it.
        if (key_text) std::ofstream(keys, std::ios::binary) << key_text;
        input_init(options, keys);
    }
    // The frame loop's event step.
    void pump() {
        // Turns changes on the virtual pads into queued events, so the loop below delivers them in
        // the same frame.
        SDL_GameControllerUpdate();
        SDL_Event e;
        while (SDL_PollEvent(&e)) input_event(e);
    }
    void update(bool menu_open = false) {
        pump();
        // The 960 x 720 window puts the pointer's centre at (480, 360).
        input_update({now, 960, 720, menu_open});
    }
    // Only the scancode is filled in, and a pushed event leaves SDL's own keyboard state as it
    // was, so the input code has to follow keys and modifiers from events alone.
    void key(SDL_Scancode sc, bool down) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.scancode = sc;
        SDL_PushEvent(&e);
    }
    VirtualPad& plug(Uint16 vendor, Uint16 product, const char* name) {
        // The pads are held by pointer, so a returned reference survives growth of the vector, but
        // not the removal of its own pad.
        pads.push_back(std::make_unique<VirtualPad>(vendor, product, name));
        EXPECT_TRUE(pads.back()->ok()) << SDL_GetError();
        return *pads.back();
    }
    std::string root, keys;
    double now = 0;
    std::vector<std::unique_ptr<VirtualPad>> pads;
};

TEST_F(HostInputTest, OnePadOfEachFamilyOnItsChannel) {
    init();
    LogCapture log;
    VirtualPad& xbox = plug(0x045e, 0x028e, "X pad");
    VirtualPad& ps = plug(0x054c, 0x09cc, "P pad");
    VirtualPad& sw = plug(0x057e, 0x2009, "S pad");
    update();
    EXPECT_NE(log.text().find("video: pad \"X pad\" (xbox360) on channel 1, with the keyboard and the mouse\n"),
              std::string::npos) << log.text();
    EXPECT_NE(log.text().find("(ps4) on channel 2\n"), std::string::npos) << log.text();
    EXPECT_NE(log.text().find("(switchpro) on channel 3\n"), std::string::npos) << log.text();

    // Face buttons by label (the default keys): each pad's A-labelled button is A.
    xbox.button(SDL_CONTROLLER_BUTTON_A, true);   // south, labelled A
    ps.button(SDL_CONTROLLER_BUTTON_A, true);     // south, labelled Cross
    sw.button(SDL_CONTROLLER_BUTTON_B, true);     // east, labelled A
    xbox.axis(SDL_CONTROLLER_AXIS_LEFTX, 32767);
    ps.axis(SDL_CONTROLLER_AXIS_RIGHTY, -32768);
    sw.axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 20000);
    update();
    ClassicState s1 = video_classic(0), s2 = video_classic(1), s3 = video_classic(2);
    EXPECT_TRUE(s1.connected && s2.connected && s3.connected);
    EXPECT_FALSE(video_classic(3).connected);
    EXPECT_EQ(s1.buttons, kClassicA);
    EXPECT_FLOAT_EQ(s1.lx, 1);
    EXPECT_EQ(s2.buttons, kClassicA);
    // SDL's Y axes grow downwards and the Classic's upwards, so -32768 reads as +1.
    EXPECT_FLOAT_EQ(s2.ry, 1);
    // Only the A-labelled button and the right trigger are held on this pad, so the trigger at
    // 20000 of 32767 gives both ZL and Minus.
    EXPECT_EQ(s3.buttons, kClassicA | kClassicZL | kClassicMinus);
    EXPECT_EQ(glyphs_family(), kGlyphsXbox);

    // Hot-plug: the PlayStation pad leaves, its channel stays free for the next.
    pads.erase(pads.begin() + 1);
    // ps is dangling from here on; xbox and sw still hold, as only their owning pointers moved.
    update();
    EXPECT_NE(log.text().find("video: pad \"P pad\" off channel 2\n"), std::string::npos) << log.text();
    EXPECT_FALSE(video_classic(1).connected);
    EXPECT_TRUE(video_classic(2).connected);
    plug(0x054c, 0x09cc, "P2 pad");
    update();
    // The last match differs from the first, so the line was logged twice: the new pad took the
    // freed channel 2.
    EXPECT_NE(log.text().rfind("(ps4) on channel 2\n"), log.text().find("(ps4) on channel 2\n")) << log.text();
    plug(0x045e, 0x028e, "X2 pad");
    plug(0x045e, 0x028e, "X3 pad");
    // X2 takes channel 4, the last one free, which leaves none for X3.
    update();
    EXPECT_NE(log.text().find("on channel 4\n"), std::string::npos) << log.text();
    EXPECT_NE(log.text().find("): no channel for it\n"), std::string::npos) << log.text();
}

TEST_F(HostInputTest, InputModes) {
    // Mode 0 puts the keyboard and the first pad together on channel 1, mode 1 leaves the keyboard
    // out, and mode 2 gives it channel 1 alone and starts the pads at channel 2.
    const struct {
        int input;
        bool ch1_connected;   // with no pad
        int pad_channel;      // where the first pad goes
    } cases[] = {
        {0, true, 0},
        {1, false, 0},
        {2, true, 1},
    };
    for (const auto& c : cases) {
        init({.input = c.input});
        update();
        EXPECT_EQ(video_classic(0).connected, c.ch1_connected) << c.input;
        VirtualPad& pad = plug(0x045e, 0x028e, "X pad");
        pad.button(SDL_CONTROLLER_BUTTON_Y, true);  // north: X
        key(SDL_SCANCODE_SPACE, true);              // A on the keyboard
        update();
        ClassicState on_pad = video_classic(c.pad_channel);
        EXPECT_TRUE(on_pad.connected);
        uint32_t expected = c.input == 0 ? (kClassicA | kClassicX) : c.input == 1 ? kClassicX : kClassicA;
        EXPECT_EQ(video_classic(0).buttons, expected) << c.input;
        if (c.input == 2) {
            EXPECT_EQ(video_classic(1).buttons, kClassicX);
        }
        // Releases Space and unplugs the pad before the next mode, which would otherwise start
        // with both still active.
        key(SDL_SCANCODE_SPACE, false);
        pads.clear();
        update();
    }
}

TEST_F(HostInputTest, KeyboardBindingsAndTheRemote) {
    // Lines before [Classic] bind the Remote, those after it the Classic Controller. Return is in
    // both, so one key drives A on the first and Plus on the second.
    init({}, "A = Return\nShake = Space\nRaise = R\nRaise Alt = T\nStick Up = I\nStick Right = L\nWalk = Left Shift\n"
             "[Classic]\nPlus = Return\nLeft Stick Up = W\nLeft Stick Left = A\nL = Q\n");
    key(SDL_SCANCODE_I, true);
    key(SDL_SCANCODE_L, true);
    key(SDL_SCANCODE_R, true);
    update();
    RemoteState r = video_pad();
    // Two directions at once are scaled to length 1, so each axis reads 1/√2, about 0.7071.
    EXPECT_NEAR(r.stick_x, 0.7071f, 1e-4);
    EXPECT_NEAR(r.stick_y, 0.7071f, 1e-4);
    EXPECT_EQ(r.tilt, 1);
    EXPECT_EQ(r.buttons, 0u);  // direction and modifier bits are not published
    key(SDL_SCANCODE_LSHIFT, true);
    key(SDL_SCANCODE_T, true);
    key(SDL_SCANCODE_SPACE, true);
    update();
    r = video_pad();
    // Walk halves the stick: 0.7071 / 2 is about 0.3536.
    EXPECT_NEAR(r.stick_x, 0.3536f, 1e-4);
    // R is still down, so Raise Alt replaces Raise's 1 and does not cancel it to 0.
    EXPECT_EQ(r.tilt, -1);
    EXPECT_TRUE(r.shake);

    key(SDL_SCANCODE_W, true);
    key(SDL_SCANCODE_A, true);
    key(SDL_SCANCODE_Q, true);
    key(SDL_SCANCODE_RETURN, true);
    update();
    ClassicState c = video_classic(0);
    // Q gives L's button bit and also a full analogue pull in lt; the stick keys W and A add no
    // bits.
    EXPECT_EQ(c.buttons, kClassicPlus | kClassicL);
    EXPECT_NEAR(c.lx, -0.7071f, 1e-4);
    EXPECT_NEAR(c.ly, 0.7071f, 1e-4);
    EXPECT_FLOAT_EQ(c.lt, 1);
    EXPECT_EQ(video_pad().buttons, kRemoteA);
    EXPECT_EQ(glyphs_family(), kGlyphsKeyboard);
    // Alt+Return is the fullscreen switch, not the game's Return.
    key(SDL_SCANCODE_LALT, true);
    // Return was already held, so pressing Alt afterwards withdraws it from both controllers,
    // while Q's L stays.
    update();
    EXPECT_EQ(video_classic(0).buttons, kClassicL);
    EXPECT_EQ(video_pad().buttons, 0u);
    for (SDL_Scancode sc : {SDL_SCANCODE_I, SDL_SCANCODE_L, SDL_SCANCODE_R, SDL_SCANCODE_LSHIFT, SDL_SCANCODE_T,
                            SDL_SCANCODE_SPACE, SDL_SCANCODE_W, SDL_SCANCODE_A, SDL_SCANCODE_Q, SDL_SCANCODE_RETURN,
                            SDL_SCANCODE_LALT})
        key(sc, false);
    update();
}

TEST_F(HostInputTest, TheGuestSeesNothingWhileTheMenuIsOpenNorAKeyHeldThroughIt) {
    init();
    VirtualPad& pad = plug(0x045e, 0x028e, "X pad");
    pad.button(SDL_CONTROLLER_BUTTON_B, true);
    key(SDL_SCANCODE_SPACE, true);
    update();
    EXPECT_EQ(video_classic(0).buttons, kClassicA | kClassicB);
    update(true);
    ClassicState s = video_classic(0);
    // The controller stays connected under the menu, so the guest sees released buttons and not an
    // unplugged pad.
    EXPECT_TRUE(s.connected);
    EXPECT_EQ(s.buttons, 0u);
    // Closed with Space and the pad's B still held (B leaves the menu): they
    // press nothing until pressed again.
    update();
    EXPECT_EQ(video_classic(0).buttons, 0u);
    key(SDL_SCANCODE_SPACE, false);
    pad.button(SDL_CONTROLLER_BUTTON_B, false);
    // This update has to see both releases; without it the presses below would still count as held
    // through the menu.
    update();
    key(SDL_SCANCODE_SPACE, true);
    update();
    EXPECT_EQ(video_classic(0).buttons, kClassicA);
    pad.button(SDL_CONTROLLER_BUTTON_B, true);
    update();
    EXPECT_EQ(video_classic(0).buttons, kClassicA | kClassicB);
    key(SDL_SCANCODE_SPACE, false);
    pad.button(SDL_CONTROLLER_BUTTON_B, false);
    update();
}

TEST_F(HostInputTest, RumbleStartsOnceStopsOnceAndFollowsTheSetting) {
    init();
    VirtualPad& pad = plug(0x054c, 0x09cc, "P pad");
    update();
    video_set_rumble(0, true);
    update();
    // Time passes with the motor still on and no further call goes to the pad: five updates make
    // two calls, one start and one stop.
    now += 0.2;
    update();
    video_set_rumble(0, false);
    update();
    update();
    ASSERT_EQ(pad.rumbles.size(), 2u);
    EXPECT_EQ(pad.rumbles[0].low, 0x6000);
    EXPECT_EQ(pad.rumbles[0].high, 0xA000);
    EXPECT_EQ(pad.rumbles[1].low, 0);
    EXPECT_EQ(pad.rumbles[1].high, 0);

    input_set_rumble_enabled(false);
    video_set_rumble(0, true);
    update();
    // The guest's request is remembered but not sent while the setting is off; turning it on again
    // starts the motor, the third call.
    EXPECT_EQ(pad.rumbles.size(), 2u);
    input_set_rumble_enabled(true);
    update();
    EXPECT_EQ(pad.rumbles.size(), 3u);
    video_set_rumble(7, true);  // no such channel
    input_set_rumble_enabled(false);
    update();
    EXPECT_EQ(pad.rumbles.size(), 4u);  // switching it off stops the motor
    // The setting outlives the test, so it is put back.
    input_set_rumble_enabled(true);
}

TEST_F(HostInputTest, MousePointerAndDrag) {
    init({}, "Shake = Drag Left\nB = Mouse Right\n");
    auto move = [&](int x, int y) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.x = x;
        e.motion.y = y;
        SDL_PushEvent(&e);
    };
    // Clicks carry the centre, where the pointer already is, so pressing a button is no movement
    // in itself.
    auto button = [&](Uint8 b, bool down) {
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.button = b;
        e.button.x = 480;
        e.button.y = 360;
        SDL_PushEvent(&e);
    };
    move(480, 360);
    update();
    RemoteState r = video_pad();
    EXPECT_TRUE(r.pointer_valid);
    EXPECT_FLOAT_EQ(r.pointer_x, 0);
    EXPECT_FLOAT_EQ(r.pointer_y, 0);
    button(SDL_BUTTON_LEFT, true);
    button(SDL_BUTTON_RIGHT, true);
    now += 0.05;
    update();
    EXPECT_FALSE(video_pad().shake);  // held still: no swing
    EXPECT_EQ(video_pad().buttons, kRemoteB);
    move(960, 0);  // more than a window height per second
    // From (480, 360) to (960, 0) is 600 pixels in 0.05 s, or 12000 a second, about 17 window
    // heights.
    now += 0.05;
    update();
    EXPECT_TRUE(video_pad().shake);
    // Each axis runs from -1 to 1 across the window, y downwards: 960 / 480 - 1 = 1 and 0 / 360 -
    // 1 = -1.
    EXPECT_FLOAT_EQ(video_pad().pointer_x, 1);
    EXPECT_FLOAT_EQ(video_pad().pointer_y, -1);
    now += 0.2;
    update();
    // The left button is still down, but 0.2 s without movement ends the swing.
    EXPECT_FALSE(video_pad().shake);
    button(SDL_BUTTON_LEFT, false);
    button(SDL_BUTTON_RIGHT, false);
    update();
}

}  // namespace

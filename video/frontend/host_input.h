// Gamepads, keyboard and mouse turned into console pad states, once per pass
// of the frame loop, on the video thread. The keyboard and mouse are tracked
// from the events handed in, not from SDL's own tables, so pushed events act
// exactly like real ones.
#pragma once

#include <string>

#include "video/frontend/key_file.h"
#include "video/pad_mapping.h"

union SDL_Event;

struct InputOptions {
    int input = -1;          // from the command line: -1 not given, 0 auto, 1 pad, 2 keyboard
    int face = -1;           // from the command line: -1 not given, 0 by position, 1 by label
    bool widescreen = false; // the picture is 16:9 (else 4:3), for the mouse pointer
};

// What one pass knows about the window and the time.
struct InputPass {
    double now = 0;            // seconds, any steady origin
    int window_w = 0, window_h = 0;  // screen units
    bool menu_open = false;
};

// Reads the key file and the stored gamepad settings ("rumble", the eight
// "pad_" keys), and the PELLAM_PAD script.
void input_init(const InputOptions& options, const std::string& keys_path);

// Loads the key file again (after a rebinding) into the bindings in use.
void input_reload_keys(const std::string& keys_path);
const KeyBindings& input_keys();

// The input mode in force: 0 auto, 1 pad, 2 keyboard.
int input_mode();
bool input_face_by_label();
void input_set_face_by_label(bool by_label);

// The game actions' gamepad buttons (-1: the default mapping).
int input_pad_bind(int action);
void input_set_pad_bind(int action, int button);
bool input_rumble_enabled();
void input_set_rumble_enabled(bool on);

// Keyboard, mouse, window and gamepad added/removed events.
void input_event(const SDL_Event& event);

// One pass: publishes the states (all released while the menu is open) and
// drives rumble.
void input_update(const InputPass& pass);

// SDL's name of a gamepad button, or "" for none.
std::string input_button_name(int button);

// A gamepad's buttons and sticks turned into a Classic Controller's, and the
// game actions the player may move to other gamepad buttons. No SDL here: the
// input code hands over what it read.
#pragma once

#include <cstdint>

// Gamepad buttons by position (SDL's gamepad button numbers).
enum PadButton : int {
    kPadSouth = 0,
    kPadEast = 1,
    kPadWest = 2,
    kPadNorth = 3,
    kPadBack = 4,
    kPadGuide = 5,
    kPadStart = 6,
    kPadLeftStick = 7,
    kPadRightStick = 8,
    kPadLeftShoulder = 9,
    kPadRightShoulder = 10,
    kPadDpadUp = 11,
    kPadDpadDown = 12,
    kPadDpadLeft = 13,
    kPadDpadRight = 14,
    kPadButtonCount = 26,  // valid binding numbers are 0..25
};

// Gamepad kinds, numbered as the button pictures and the settings know them.
enum PadType : int {
    kPadTypeUnknown = 0,
    kPadTypeStandard = 1,
    kPadTypeXbox360 = 2,
    kPadTypeXboxOne = 3,
    kPadTypePS3 = 4,
    kPadTypePS4 = 5,
    kPadTypePS5 = 6,
    kPadTypeSwitchPro = 7,
    kPadTypeJoyConLeft = 8,
    kPadTypeJoyConRight = 9,
    kPadTypeJoyConPair = 10,
    kPadTypeGameCube = 11,
};

// The name of a pad type in logs.
const char* pad_type_name(int type);

// One game action: its settings key, its label in the menu, the Classic bits
// it presses and the Classic buttons the keyboard page rebinds for it.
struct GameAction {
    const char* key;
    const char* label;
    uint32_t bits;
    const char* classic_buttons[2];
};

constexpr int kGameActionCount = 8;
extern const GameAction kGameActions[kGameActionCount];
constexpr int kActionStart = 5;  // the pause / skip action
constexpr int kActionSwap = 4;   // the swap action, the game's Z

// What the input code read from one gamepad.
struct PadReading {
    uint32_t down = 0;       // bit n: button n is held
    int16_t axes[6] = {};    // left x, left y, right x, right y, left trigger, right trigger
    int type = kPadTypeUnknown;
};

struct PadMapped {
    uint32_t buttons = 0;
    float lx = 0, ly = 0, rx = 0, ry = 0;
};

// Triggers beyond this press the swap action's buttons.
constexpr int kTriggerThreshold = 12000;

// Applies the radial dead zone to a stick.
void apply_dead_zone(float& x, float& y, float dead_zone);

// The Classic buttons and sticks of one gamepad: the default mapping, the
// player's bindings (`pad_bind`, one SDL button per game action, -1 unbound),
// face buttons by position or by their printed labels.
PadMapped map_pad(const PadReading& pad, const int (&pad_bind)[kGameActionCount], bool face_by_label,
                  float dead_zone);

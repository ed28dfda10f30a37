// Controller state as the console side reads it, and rumble requests back:
// a hand-over header the lower folders include (no window or input library
// behind it).
#pragma once

#include <cstdint>

// Classic Controller button bits (the console's own layout).
enum ClassicButton : uint32_t {
    kClassicUp = 0x0001,
    kClassicLeft = 0x0002,
    kClassicZR = 0x0004,
    kClassicX = 0x0008,
    kClassicA = 0x0010,
    kClassicY = 0x0020,
    kClassicB = 0x0040,
    kClassicZL = 0x0080,
    kClassicR = 0x0200,
    kClassicPlus = 0x0400,
    kClassicHome = 0x0800,
    kClassicMinus = 0x1000,
    kClassicL = 0x2000,
    kClassicDown = 0x4000,
    kClassicRight = 0x8000,
};

struct ClassicState {
    bool connected = false;
    uint32_t buttons = 0;
    float lx = 0, ly = 0;  // left stick, -1..1, up and right positive
    float rx = 0, ry = 0;  // right stick
    float lt = 0, rt = 0;  // triggers, 0..1
};

// A copy of the channel's state; all zero (not connected) outside 0..3.
ClassicState video_classic(int channel);

// Asks the channel's gamepad to rumble or stop.
void video_set_rumble(int channel, bool on);

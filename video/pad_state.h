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

// Stick directions pressed by keyboard bindings; they never reach a
// published state.
enum ClassicStickBit : uint32_t {
    kClassicLeftStickUp = 0x10000,
    kClassicLeftStickDown = 0x20000,
    kClassicLeftStickLeft = 0x40000,
    kClassicLeftStickRight = 0x80000,
    kClassicRightStickUp = 0x100000,
    kClassicRightStickDown = 0x200000,
    kClassicRightStickLeft = 0x400000,
    kClassicRightStickRight = 0x800000,
};

// Wii Remote and Nunchuk button bits.
enum RemoteButton : uint32_t {
    kRemoteLeft = 0x0001,
    kRemoteRight = 0x0002,
    kRemoteDown = 0x0004,
    kRemoteUp = 0x0008,
    kRemotePlus = 0x0010,
    kRemote2 = 0x0100,
    kRemote1 = 0x0200,
    kRemoteB = 0x0400,
    kRemoteA = 0x0800,
    kRemoteMinus = 0x1000,
    kRemoteZ = 0x2000,  // Nunchuk
    kRemoteC = 0x4000,  // Nunchuk
    kRemoteHome = 0x8000,
};

// Nunchuk stick directions and modifiers pressed only by keyboard bindings.
enum RemoteKeyBit : uint32_t {
    kRemoteStickUp = 0x10000,
    kRemoteStickDown = 0x20000,
    kRemoteStickLeft = 0x40000,
    kRemoteStickRight = 0x80000,
    kRemoteRaise = 0x1000000,
    kRemoteRaiseAlt = 0x2000000,
    kRemoteWalk = 0x4000000,
};

// The keyboard-only bits that are removed before a Remote state is published.
constexpr uint32_t kRemotePublishedMask = 0xF8F0FFFF;

struct ClassicState {
    bool connected = false;
    uint32_t buttons = 0;
    float lx = 0, ly = 0;  // left stick, -1..1, up and right positive
    float rx = 0, ry = 0;  // right stick
    float lt = 0, rt = 0;  // triggers, 0..1
};

// The Wii Remote of channel 1, with its Nunchuk.
struct RemoteState {
    uint32_t buttons = 0;
    float pointer_x = 0, pointer_y = 0;  // -1..1, left to right, top to bottom
    bool pointer_valid = false;          // the pointer is on the picture
    bool shake = false;
    int tilt = 0;                        // 1 Raise, -1 Raise Alt, 0 level
    float stick_x = 0, stick_y = 0;      // Nunchuk stick, up and right positive
};

// A copy of the channel's state; all zero (not connected) outside 0..3.
ClassicState video_classic(int channel);

// A copy of the Wii Remote state.
RemoteState video_pad();

// Asks the channel's gamepad to rumble or stop.
void video_set_rumble(int channel, bool on);

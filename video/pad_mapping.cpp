/*
 * Turns one gamepad reading into Classic Controller buttons and sticks. map_pad first collects
 * which gamepad buttons and Classic bits the player's bindings claim, then applies the default
 * layout without them, and adds the bound actions last. Start and the triggers follow with their
 * own checks, and the sticks go through the dead zone at the end. Nothing is kept between calls.
 */
#include "video/pad_mapping.h"

#include <algorithm>
#include <cmath>

#include "video/pad_state.h"

// The order matters: kActionStart and kActionSwap are indices into this table, and `pad_bind` runs
// parallel to it.
const GameAction kGameActions[kGameActionCount] = {
    {"jump", "Jump", kClassicA, {"A", nullptr}},
    {"zoom", "Zoom", kClassicB, {"B", nullptr}},
    {"punch", "Punch", kClassicY, {"Y", nullptr}},
    {"kick", "Kick", kClassicX, {"X", nullptr}},
    {"z", "Swap Kip / Wren", kClassicZL | kClassicMinus, {"ZL", "Minus"}},
    {"start", "Pause / skip / exit tutorial", kClassicPlus, {"Plus", nullptr}},
    {"l", "Slow-down", kClassicL, {"L", nullptr}},
    {"r", "Speed-up", kClassicR, {"R", nullptr}},
};

namespace {

enum FaceLabel { kLabelA, kLabelB, kLabelOther };

// What a face button at a position is labelled on this kind of pad:
// south, east, west, north.
void face_labels(int type, FaceLabel (&label)[4]) {
    switch (type) {
    case kPadTypeSwitchPro: case kPadTypeJoyConLeft: case kPadTypeJoyConRight: case kPadTypeJoyConPair:
    case kPadTypeGameCube:
        label[0] = kLabelB; label[1] = kLabelA; label[2] = kLabelOther; label[3] = kLabelOther;
        break;
    default:  // Xbox's A B X Y and PlayStation's Cross Circle Square Triangle
        label[0] = kLabelA; label[1] = kLabelB; label[2] = kLabelOther; label[3] = kLabelOther;
        break;
    }
}

// The clamp matters for -32768, which would otherwise come out slightly below -1.
float axis(int16_t v) { return std::clamp(float(v) / 32767.0f, -1.0f, 1.0f); }

}  // namespace

const char* pad_type_name(int type) {
    static const char* const names[] = {"unknown", "standard", "xbox360", "xboxone", "ps3", "ps4",
                                        "ps5", "switchpro", "joyconleft", "joyconright", "joyconpair", "gamecube"};
    return type >= 0 && type <= kPadTypeGameCube ? names[type] : "unknown";
}

void apply_dead_zone(float& x, float& y, float dead_zone) {
    float m = std::hypot(x, y);
    if (m <= dead_zone) {
        x = y = 0;
        return;
    }
    // Stretches the range beyond the dead zone back to 0..1 and keeps the direction: with a dead
    // zone of 0.2, a length of 0.6 becomes 0.5. The cap holds diagonals longer than 1 to length 1.
    float k = std::min((m - dead_zone) / (1 - dead_zone), 1.0f) / m;
    x *= k;
    y *= k;
}

PadMapped map_pad(const PadReading& pad, const int (&pad_bind)[kGameActionCount], bool face_by_label,
                  float dead_zone) {
    auto held = [&](int button) { return (pad.down >> button) & 1; };
    uint32_t bound = 0, overridden = 0;
    for (int a = 0; a < kGameActionCount; ++a) {
        if (pad_bind[a] < 0 || pad_bind[a] >= kPadButtonCount) continue;
        // `bound` marks gamepad buttons that lose their default, `overridden` the Classic bits
        // defaults may no longer press. With jump moved to north and faces by position, north
        // stops pressing X and east stops pressing A.
        bound |= 1u << pad_bind[a];
        overridden |= kGameActions[a].bits;
    }

    // The face buttons: by position the Classic Controller's own layout.
    uint32_t face[4] = {kClassicB, kClassicA, kClassicY, kClassicX};  // south, east, west, north
    // By label, an Xbox pad's south presses A and its east B, while a Switch pad keeps the
    // positional layout. Neither label set names west or north A or B, so those stay Y and X.
    if (face_by_label) {
        FaceLabel label[4];
        face_labels(pad.type, label);
        face[1] = label[1] == kLabelB ? kClassicB : kClassicA;
        face[0] = label[0] == kLabelA ? kClassicA : kClassicB;
        for (int i : {2, 3}) {
            uint32_t fallback = i == 2 ? kClassicY : kClassicX;
            face[i] = label[i] == kLabelA ? kClassicA : label[i] == kLabelB ? kClassicB : fallback;
        }
    }
    struct Default {
        int button;
        uint32_t bits;
    };
    const Default defaults[] = {
        {kPadDpadUp, kClassicUp}, {kPadDpadDown, kClassicDown}, {kPadDpadLeft, kClassicLeft},
        {kPadDpadRight, kClassicRight}, {kPadLeftShoulder, kClassicL}, {kPadRightShoulder, kClassicR},
        {kPadGuide, kClassicHome}, {kPadSouth, face[0]}, {kPadEast, face[1]}, {kPadWest, face[2]},
        {kPadNorth, face[3]},
    };
    PadMapped out;
    for (const Default& d : defaults)
        if (!((bound >> d.button) & 1) && held(d.button)) out.buttons |= d.bits;
    // Must come before the bindings are added, or it would erase the bits they press.
    out.buttons &= ~overridden;

    // Bits accumulate, so one button bound to two actions presses both.
    for (int a = 0; a < kGameActionCount; ++a)
        if (pad_bind[a] >= 0 && pad_bind[a] < kPadButtonCount && held(pad_bind[a])) out.buttons |= kGameActions[a].bits;
    bool start_bound = pad_bind[kActionStart] >= 0 && pad_bind[kActionStart] < kPadButtonCount;
    if (!start_bound && !((bound >> kPadStart) & 1) && held(kPadStart)) out.buttons |= kClassicPlus;
    bool swap_bound = pad_bind[kActionSwap] >= 0 && pad_bind[kActionSwap] < kPadButtonCount;
    // Triggers are axes, not numbered buttons, so they bypass the table of defaults. Either one is
    // enough, and binding the swap action to a button switches both off.
    if (!swap_bound && (pad.axes[4] > kTriggerThreshold || pad.axes[5] > kTriggerThreshold))
        out.buttons |= kClassicZL | kClassicMinus;

    out.lx = axis(pad.axes[0]);
    // SDL's stick y grows downwards; negating it makes up positive.
    out.ly = -axis(pad.axes[1]);
    out.rx = axis(pad.axes[2]);
    out.ry = -axis(pad.axes[3]);
    apply_dead_zone(out.lx, out.ly, dead_zone);
    apply_dead_zone(out.rx, out.ry, dead_zone);
    return out;
}

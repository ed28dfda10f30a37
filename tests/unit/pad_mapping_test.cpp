/*
 * Checks how a raw pad reading becomes Classic Controller sticks and buttons. apply_dead_zone is
 * tested alone first; the other tests go through map_pad, which takes the reading, a table of
 * action bindings, the by-label choice and the dead zone. Each test sets only the fields it needs,
 * so it relies on a default PadReading being a pad at rest.
 */
#include "video/pad_mapping.h"

#include <gtest/gtest.h>

#include "video/pad_state.h"

namespace {

// -1 means unbound. Every entry has to be written out, because one left out of the list would
// become 0.
constexpr int kUnbound[kGameActionCount] = {-1, -1, -1, -1, -1, -1, -1, -1};

// The length of the vector is what counts, not each axis: (0.1, 0.1) has length 0.141 and falls
// inside 0.15. The rest is stretched to start from 0, so 0.575 gives (0.575 - 0.15) / 0.85 = 0.5.
// Lengths above 1 are cut to 1 with the direction kept, which turns (-1, -1) into -0.7071 on both
// axes.
TEST(DeadZone, RadialAndRescaled) {
    const struct {
        float x, y, zone, ex, ey;
    } cases[] = {
        {0.1f, 0.1f, 0.15f, 0, 0},   {1, 0, 0.15f, 1, 0},         {0.575f, 0, 0.15f, 0.5f, 0},
        {0.15f, 0, 0.15f, 0, 0},     {-1, -1, 0.15f, -0.7071f, -0.7071f}, {0.3f, 0.4f, 0, 0.3f, 0.4f},
    };
    for (const auto& c : cases) {
        float x = c.x, y = c.y;
        apply_dead_zone(x, y, c.zone);
        EXPECT_NEAR(x, c.ex, 1e-4) << c.x << "," << c.y;
        EXPECT_NEAR(y, c.ey, 1e-4) << c.x << "," << c.y;
    }
}

TEST(PadMapping, SticksAreUpPositiveAndClamped) {
    PadReading pad;
    pad.axes[0] = 32767;
    // Raw axes grow downwards, so the lowest value is full up and comes out positive. Together
    // with full right the length exceeds 1 and is scaled back to the unit circle.
    pad.axes[1] = -32768;
    pad.axes[3] = 32767;
    PadMapped m = map_pad(pad, kUnbound, false, 0.15f);
    EXPECT_NEAR(m.lx, 0.7071f, 1e-4);
    EXPECT_NEAR(m.ly, 0.7071f, 1e-4);
    EXPECT_FLOAT_EQ(m.ry, -1);
}

// Either trigger counts as pressed from 12001 up, and pressing sets both ZL and Minus. Once the
// swap action has a button of its own, the triggers do nothing.
TEST(PadMapping, TriggersPressSwapAboveThreshold) {
    const struct {
        int16_t left, right;
        bool swap_bound;
        uint32_t expected;
    } cases[] = {
        {12000, 0, false, 0},
        {12001, 0, false, kClassicZL | kClassicMinus},
        {0, 32767, false, kClassicZL | kClassicMinus},
        {32767, 32767, true, 0},
    };
    for (const auto& c : cases) {
        PadReading pad;
        pad.axes[4] = c.left;
        pad.axes[5] = c.right;
        int bind[kGameActionCount] = {-1, -1, -1, -1, -1, -1, -1, -1};
        if (c.swap_bound) bind[kActionSwap] = kPadBack;
        EXPECT_EQ(map_pad(pad, bind, false, 0.15f).buttons, c.expected) << c.left << " " << c.right;
    }
}

// Labels exchange only south and east; west and north give Y and X in every row. The Switch Pro
// rows are the same both ways because that pad already has B at the south and A at the east.
TEST(PadMapping, FaceButtonsByPositionAndByLabel) {
    const struct {
        int type;
        bool by_label;
        uint32_t south, east, west, north;
    } cases[] = {
        {kPadTypeXboxOne, false, kClassicB, kClassicA, kClassicY, kClassicX},
        {kPadTypeXboxOne, true, kClassicA, kClassicB, kClassicY, kClassicX},
        {kPadTypePS5, true, kClassicA, kClassicB, kClassicY, kClassicX},
        {kPadTypeSwitchPro, true, kClassicB, kClassicA, kClassicY, kClassicX},
        {kPadTypeSwitchPro, false, kClassicB, kClassicA, kClassicY, kClassicX},
    };
    for (const auto& c : cases) {
        const std::pair<int, uint32_t> presses[] = {
            {kPadSouth, c.south}, {kPadEast, c.east}, {kPadWest, c.west}, {kPadNorth, c.north}};
        for (auto [button, bits] : presses) {
            PadReading pad;
            pad.type = c.type;
            pad.down = 1u << button;
            EXPECT_EQ(map_pad(pad, kUnbound, c.by_label, 0.15f).buttons, bits)
                << pad_type_name(c.type) << " label " << c.by_label << " button " << button;
        }
    }
}

TEST(PadMapping, BindingsOverrideTheDefaults) {
    int bind[kGameActionCount] = {-1, -1, -1, -1, -1, -1, -1, -1};
    bind[0] = kPadWest;  // jump (A) on the west button
    // Captures bind by reference, so each press sees the bindings as edited up to that point.
    auto press = [&](uint32_t down) {
        PadReading pad;
        pad.down = down;
        return map_pad(pad, bind, false, 0.15f).buttons;
    };
    // East gives A by default, but binding the action elsewhere takes it away. A bound button also
    // loses its own default: west now gives A alone, without Y.
    EXPECT_EQ(press(1u << kPadEast), 0u);
    EXPECT_EQ(press(1u << kPadWest), kClassicA);
    EXPECT_EQ(press(1u << kPadStart), kClassicPlus);
    bind[1] = kPadStart;  // zoom on Start: Start no longer pauses
    EXPECT_EQ(press(1u << kPadStart), kClassicB);
    bind[1] = -1;
    bind[kActionStart] = kPadBack;
    EXPECT_EQ(press(1u << kPadStart), 0u);
    EXPECT_EQ(press(1u << kPadBack), kClassicPlus);
    // An out-of-range button number counts as unbound, so the default east button gives A again.
    bind[0] = 26;  // out of range: unbound
    EXPECT_EQ(press(1u << kPadEast), kClassicA);
    EXPECT_EQ(press((1u << kPadDpadUp) | (1u << kPadGuide) | (1u << kPadLeftShoulder)),
              kClassicUp | kClassicHome | kClassicL);
}

}  // namespace

/*
 * Checks the small text language that plays timed remote input. parse_pad_script turns the text
 * into items, pad_script_at gives the state those items produce at a moment, and
 * pad_script_classic translates its remote buttons.
 */
#include "video/pad_script.h"

#include <gtest/gtest.h>

#include "video/pad_state.h"

namespace {

// Buttons and shake end shortly after their item's time: those from 0.5 are still down at 0.64 and
// up at 0.66. The pointer stays where it was last put.
TEST(PadScript, GrammarAndTiming) {
    auto items = parse_pad_script("0.5:AB 1:@0.25,-0.5 2:X+ 2.5:H1 oops 3:A");
    ASSERT_EQ(items.size(), 4u);
    const struct {
        double at;
        uint32_t buttons;
        bool shake, pointer;
    } cases[] = {
        {0.4, 0, false, false},
        {0.5, kRemoteA | kRemoteB, false, false},
        {0.64, kRemoteA | kRemoteB, false, false},
        {0.66, 0, false, false},
        {1.0, 0, false, true},
        {2.1, kRemotePlus, true, true},
        {2.5, kRemoteHome | kRemote1, false, true},
        {3.0, 0, false, true},  // after the bad item nothing is read
    };
    for (const auto& c : cases) {
        PadScriptState s = pad_script_at(items, c.at);
        EXPECT_EQ(s.buttons, c.buttons) << c.at;
        EXPECT_EQ(s.shake, c.shake) << c.at;
        EXPECT_EQ(s.has_pointer, c.pointer) << c.at;
    }
    PadScriptState s = pad_script_at(items, 5);
    EXPECT_FLOAT_EQ(s.x, 0.25f);
    EXPECT_FLOAT_EQ(s.y, -0.5f);
}

TEST(PadScript, RemoteLettersAsClassicButtons) {
    // The letters q and z add no button and do not spoil the item.
    auto items = parse_pad_script("0:AB12+-HUDLRqz");
    uint32_t remote = pad_script_at(items, 0).buttons;
    EXPECT_EQ(pad_script_classic(remote), kClassicA | kClassicB | kClassicX | kClassicY | kClassicPlus |
                                              kClassicMinus | kClassicHome | kClassicUp | kClassicDown |
                                              kClassicLeft | kClassicRight);
    // An item without a time stops the parse, so the valid one after it is lost too.
    EXPECT_TRUE(parse_pad_script(":A 1:B").empty());
}

}  // namespace

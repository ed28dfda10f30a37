// The sample game's rumble pulses reach the pad's motor request through the
// serial interface's output word, and end after their frames.
#include <gtest/gtest.h>

#include "runtime/console.h"
#include "sample/game/rumble.h"
#include "sample/toolkit/guest_hw.h"
#include "tests/support/guest_harness.h"
#include "video/pad_states.h"

namespace {

// The expectations run between guest jobs, so the pulse's remaining frames have to carry over from
// one job to the next.
TEST(SampleRumble, APulseRunsItsFramesAndALongerOneIsNotCutShort) {
    g_gamecube = 1;
    inprocess::GuestHarness& h = inprocess::GuestHarness::start({});
    auto guest = [&](void (*step)(PPCContext&)) { h.run([step](PPCContext& ctx, uint64_t) { step(ctx); }, 1); };
    guest([](PPCContext& ctx) {
        guest::hw::init(ctx);
        guest::hw::pad_start(ctx);
    });
    EXPECT_FALSE(pad_rumble_wanted(0));

    guest([](PPCContext& ctx) { rumble_pulse(ctx, 3); });
    // A pulse of 3 still holds the motor request after updates 1 and 2, and the third update drops
    // it.
    for (int frame = 0; frame < 2; ++frame) {
        guest([](PPCContext& ctx) { rumble_update(ctx); });
        EXPECT_TRUE(pad_rumble_wanted(0)) << "frame " << frame;
    }
    guest([](PPCContext& ctx) { rumble_update(ctx); });
    EXPECT_FALSE(pad_rumble_wanted(0)) << "after three frames";

    // The pulse of 2 must neither replace the 5 nor add to it: the request is still on after 4
    // updates and off after the fifth, not after the second or the seventh.
    guest([](PPCContext& ctx) {
        rumble_pulse(ctx, 5);
        rumble_pulse(ctx, 2);
        for (int frame = 0; frame < 4; ++frame) rumble_update(ctx);
    });
    EXPECT_TRUE(pad_rumble_wanted(0)) << "the longer pulse goes on";
    guest([](PPCContext& ctx) { rumble_update(ctx); });
    EXPECT_FALSE(pad_rumble_wanted(0));
}

}  // namespace

/*
 * Keeps a countdown in guest memory; the motor is switched only as it leaves or reaches zero.
 */
#include "sample/game/rumble.h"

#include <algorithm>

#include "sample/game/sys_layout.h"
#include "sample/toolkit/guest_hw.h"
#include "sample/toolkit/guest_memory.h"

using namespace guest;

void rumble_pulse(PPCContext&, uint32_t frames) {
    if (frames == 0) return;
    if (r32(sample::kRumbleFrames) == 0) hw::pad_rumble(true);
    w32(sample::kRumbleFrames, std::max(frames, r32(sample::kRumbleFrames)));
}

void rumble_update(PPCContext&) {
    const uint32_t left = r32(sample::kRumbleFrames);
    if (left == 0) return;
    w32(sample::kRumbleFrames, left - 1);
    // A pulse of 3 stops on the third update.
    if (left == 1) hw::pad_rumble(false);
}

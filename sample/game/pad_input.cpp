/*
 * Condenses a raw pad report into one PadInput, comparing it with the previous reading to find new
 * presses.
 */
#include "sample/game/pad_input.h"

#include <cmath>

#include "sample/toolkit/guest_hw.h"

namespace sample {
namespace {

// A stick byte as -1..1 with a small dead zone around the centre.
float axis(uint32_t byte) {
    constexpr float kDeadZone = 0.15f;
    // 100 counts from the centre is full tilt: 178 gives 0.5.
    const float v = (static_cast<float>(byte & 0xFF) - 128.0f) / 100.0f;
    if (std::fabs(v) < kDeadZone) return 0;
    return std::fmax(-1.0f, std::fmin(1.0f, v));
}

}  // namespace

PadInput read_pad(const PadInput& previous) {
    using namespace guest::hw;
    uint32_t high = 0, low = 0;
    pad_read(high, low);
    PadInput in;
    in.held = static_cast<uint16_t>(high >> kPadButtonsShift);
    // Bits set now but clear last frame, so a held button counts once.
    in.pressed = static_cast<uint16_t>(in.held & ~previous.held);
    in.x = axis(high >> kPadStickXShift);
    in.y = axis(high >> kPadStickYShift);
    if (in.held & kPadLeft) in.x = -1;
    if (in.held & kPadRight) in.x = 1;
    if (in.held & kPadUp) in.y = 1;
    if (in.held & kPadDown) in.y = -1;
    const float l = std::sqrt(in.x * in.x + in.y * in.y);
    // Right plus up is (1, 1), scaled to about (0.71, 0.71).
    if (l > 1) in.x /= l, in.y /= l;
    return in;
}

}  // namespace sample

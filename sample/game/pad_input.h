// The pad as the game sees it each frame: buttons held, buttons newly
// pressed since the last frame, and the main stick (with the d-pad) as a
// direction of length up to 1.
#pragma once

#include <cstdint>

namespace sample {

struct PadInput {
    uint16_t held = 0;
    uint16_t pressed = 0;
    float x = 0, y = 0;  // right and up positive
};

// Reads pad 0's last report; `previous` is the last frame's reading.
PadInput read_pad(const PadInput& previous);

}  // namespace sample

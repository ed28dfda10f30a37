// Stand-in for the host input until it exists: a pad with nothing pressed on
// channel 0, no other pads, and rumble requests only remembered.
#include <atomic>

#include "video/pad_state.h"

namespace {

std::atomic<bool> rumble[4];

}  // namespace

ClassicState video_classic(int channel) {
    ClassicState state;
    state.connected = channel == 0;
    return state;
}

void video_set_rumble(int channel, bool on) {
    if (channel >= 0 && channel < 4) rumble[channel].store(on);
}

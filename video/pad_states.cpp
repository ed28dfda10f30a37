// The published pad states and rumble requests: written by the video thread
// once per pass, read by the console side on guest threads.
#include "video/pad_states.h"

#include <atomic>
#include <mutex>

namespace {

std::mutex pad_mx;  // guards pad and classic
RemoteState pad;
// Until the first pass publishes (and in headless runs), channel 1 holds a
// controller with nothing pressed.
ClassicState classic[kPadChannels] = {{.connected = true}};
std::atomic<bool> rumble_want[kPadChannels];

}  // namespace

ClassicState video_classic(int channel) {
    if (channel < 0 || channel >= kPadChannels) return {};
    std::lock_guard lock(pad_mx);
    return classic[channel];
}

RemoteState video_pad() {
    std::lock_guard lock(pad_mx);
    return pad;
}

void video_set_rumble(int channel, bool on) {
    if (channel >= 0 && channel < kPadChannels) rumble_want[channel].store(on, std::memory_order_relaxed);
}

void pad_states_publish(const RemoteState& remote, const ClassicState (&channels)[kPadChannels]) {
    std::lock_guard lock(pad_mx);
    pad = remote;
    for (int c = 0; c < kPadChannels; ++c) classic[c] = channels[c];
}

void pad_states_release_all() {
    std::lock_guard lock(pad_mx);
    pad = {};
    for (ClassicState& state : classic) state = ClassicState{.connected = state.connected};
}

bool pad_rumble_wanted(int channel) { return rumble_want[channel].load(std::memory_order_relaxed); }

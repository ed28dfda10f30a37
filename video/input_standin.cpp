// Stand-in for the host input until it exists: a Classic Controller with
// nothing pressed on channel 0 and a Remote at rest until something publishes
// other states, and rumble requests only remembered.
#include <atomic>
#include <mutex>

#include "video/pad_states.h"

namespace {

std::mutex pad_mx;
RemoteState pad;
ClassicState classic[kPadChannels] = {{.connected = true}};
std::atomic<bool> rumble[kPadChannels];

}  // namespace

ClassicState video_classic(int channel) {
    if (channel < 0 || channel >= kPadChannels) return {};
    std::lock_guard<std::mutex> lock(pad_mx);
    return classic[channel];
}

RemoteState video_pad() {
    std::lock_guard<std::mutex> lock(pad_mx);
    return pad;
}

void video_set_rumble(int channel, bool on) {
    if (channel >= 0 && channel < kPadChannels) rumble[channel].store(on);
}

void pad_states_publish(const RemoteState& remote, const ClassicState (&channels)[kPadChannels]) {
    std::lock_guard<std::mutex> lock(pad_mx);
    pad = remote;
    for (int i = 0; i < kPadChannels; ++i) classic[i] = channels[i];
}

void pad_states_release_all() {
    std::lock_guard<std::mutex> lock(pad_mx);
    pad = {};
    for (ClassicState& c : classic) c = {.connected = c.connected};
}

bool pad_rumble_wanted(int channel) { return channel >= 0 && channel < kPadChannels && rumble[channel].load(); }

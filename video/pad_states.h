// The video thread's side of the pad hand-over (the console side reads
// through video/pad_state.h).
#pragma once

#include "video/pad_state.h"

constexpr int kPadChannels = 4;

// Publishes one pass's states at once, so a reader never sees half a pass.
void pad_states_publish(const RemoteState& remote, const ClassicState (&channels)[kPadChannels]);

// Nothing pressed anywhere (connections stay), while the menu is open.
void pad_states_release_all();

// The console side's latest rumble request for a channel 0..3.
bool pad_rumble_wanted(int channel);

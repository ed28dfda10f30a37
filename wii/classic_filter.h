// One optional filter a game layer may place between the host's controller
// state and what the console reads.
#pragma once

#include "video/pad_state.h"

using ClassicFilter = void (*)(int channel, ClassicState& state);

// Replaces the filter (nullptr: none).
void wpad_set_classic_filter(ClassicFilter filter);

// Runs the filter on `state`, if there is one.
void wpad_filter_classic(int channel, ClassicState& state);

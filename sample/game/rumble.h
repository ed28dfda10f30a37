// Pulses of pad 0's rumble motor, counted in video frames.
#pragma once

#include <cstdint>

#include "runtime/ppc_interface.h"

// Starts the motor for `frames` frames (or longer, if a pulse already runs longer).
void rumble_pulse(PPCContext& ctx, uint32_t frames);

// Once per video frame: stops the motor when the pulse is over.
void rumble_update(PPCContext& ctx);

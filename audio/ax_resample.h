// Turns a voice's fetched samples into 32 output samples at its ratio.
#pragma once

#include <cstdint>

#include "audio/ax_mixer.h"

class Accel;

// Fills `out` from `accel` as the PB's resampling words say (type, table,
// ratio, fraction, four-sample history), and updates those words.
void ax_resample(uint16_t* pb, Accel& accel, int16_t (&out)[kAxSubFrame]);

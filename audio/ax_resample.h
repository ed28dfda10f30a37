// Turns a voice's fetched samples into 32 output samples at its ratio.
#pragma once

#include <cstdint>

#include "audio/ax_mixer.h"

class Accel;

// The highest resampling ratio, 16.0 (four octaves up); a PB asking for more
// is resampled at it. Each unit of ratio fetches another 160 samples a frame,
// so a damaged PB near 65536.0 would hold the mixer for seconds.
constexpr uint32_t kAxMostRatio = 16 << 16;

// Resampling in two steps, so the caller can fetch for several voices at
// once: the samples the sub-frame consumes (at most kAxResampleBatch), or -1
// when they are too many to fetch ahead and `ax_resample` must be used.
constexpr int kAxResampleBatch = 4 * kAxSubFrame;
int ax_resample_input(const uint16_t* pb);

// The samples of one sub-frame, fetched into `input()`, behind room for the
// four-sample history the resampler puts in front of them.
struct AxResampleWindow {
    int16_t x[4 + kAxResampleBatch];
    int16_t* input() { return x + 4; }
};
// Resamples from the window's input, the `ax_resample_input(pb)` samples
// fetched for it, as the PB's resampling words say (type, table, ratio,
// fraction, four-sample history), and updates those words.
void ax_resample_from(uint16_t* pb, AxResampleWindow& window, int16_t (&out)[kAxSubFrame]);

// For ratios beyond one batch: the same, fetching from `accel` as it goes.
void ax_resample(uint16_t* pb, Accel& accel, int16_t (&out)[kAxSubFrame]);

// Sound as the runner sees it.
#pragma once

#include <string>

// Loads "dsp_coef.bin" from `dir`; false when it is missing (linear resampling).
bool ax_load_coefs(const std::string& dir);

// Opens the audio output when `enabled`.
void audio_init(bool enabled);

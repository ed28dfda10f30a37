// Sound as the runner sees it.
#pragma once

#include <cstdint>
#include <string>

// Loads "dsp_coef.bin" from `dir`; false when it is missing (linear resampling).
bool ax_load_coefs(const std::string& dir);

// Opens the audio output when `enabled`.
void audio_init(bool enabled);

// Mixes one AX command list (the mail's address) into guest memory.
void ax_command_list(uint32_t mail);

// Plays one block of big-endian 16-bit stereo samples.
void audio_play(const uint8_t* samples, uint32_t frames, uint32_t rate);

// The sample disc's music and effects, synthesised and encoded by the disc
// tool: "sounds.bin" and "tune.bin" (formats in sample/game/sound_bank.h).
#pragma once

#include <cstdint>
#include <vector>

std::vector<uint8_t> sample_sound_bank();
std::vector<uint8_t> sample_tune();

// The 16-bit samples of one sound before encoding (for tests).
std::vector<int16_t> sample_sound_pcm(uint32_t sound);

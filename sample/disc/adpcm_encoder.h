// Encodes 16-bit PCM into the console's 4-bit ADPCM with the header sound
// tools write (sample/toolkit/adpcm_header.h), for the sample disc's music and
// effects.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// The sound file: the 0x60-byte header, then the frames. A looping sound
// plays from sample `loop_start` to its last sample over and over; the
// source should continue seamlessly from its end into `loop_start`.
std::vector<uint8_t> adpcm_encode(std::span<const int16_t> pcm, uint32_t sample_rate,
                                  std::optional<uint32_t> loop_start = std::nullopt);

// The header a sound tool writes before a 4-bit ADPCM sound: 0x60 bytes,
// big-endian, then the sound's 8-byte frames (a header byte, predictor pair
// << 4 | scale, and 14 nibbles). Addresses are in nibbles from the start of
// the frames; the first sample is at nibble 2.
#pragma once

#include <cstdint>

namespace adpcm_header {

constexpr uint32_t kSamples = 0x00;       // u32
constexpr uint32_t kNibbles = 0x04;       // u32
constexpr uint32_t kSampleRate = 0x08;    // u32, Hz
constexpr uint32_t kLoopFlag = 0x0C;      // u16, 1: loops
constexpr uint32_t kFormat = 0x0E;        // u16, 0: ADPCM
constexpr uint32_t kLoopStart = 0x10;     // u32 nibble address
constexpr uint32_t kLoopEnd = 0x14;       // u32 nibble address of the last sample
constexpr uint32_t kCurrent = 0x18;       // u32 nibble address of the first sample (2)
constexpr uint32_t kCoefficients = 0x1C;  // 16 x s16: eight predictor pairs, 11-bit fractions
constexpr uint32_t kGain = 0x3C;          // u16
constexpr uint32_t kPredScale = 0x3E;     // u16, the first frame's header byte
constexpr uint32_t kYn1 = 0x40;           // s16
constexpr uint32_t kYn2 = 0x42;           // s16
constexpr uint32_t kLoopPredScale = 0x44; // u16, header byte of the frame the loop starts in
constexpr uint32_t kLoopYn1 = 0x46;       // s16, decoder history on reaching the loop start
constexpr uint32_t kLoopYn2 = 0x48;       // s16
constexpr uint32_t kSize = 0x60;

constexpr uint32_t kFrameBytes = 8;
constexpr uint32_t kFrameSamples = 14;

// Nibble address of sample `i` of a sound (frames from nibble 0).
constexpr uint32_t nibble_of_sample(uint32_t i) { return i / kFrameSamples * 16 + 2 + i % kFrameSamples; }

}  // namespace adpcm_header

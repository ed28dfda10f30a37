// The guest's AX voice driver, written as translated guest code is: voice
// parameter blocks, one command list per audio frame mailed to the DSP, and
// the audio-DMA handler that plays each mixed frame and orders the next.
#pragma once

#include <cstdint>

#include "runtime/ppc_interface.h"
#include "sample/toolkit/module_tables.h"

namespace guest::ax {

// Guest addresses of the driver's data.
constexpr uint32_t kDataBase = 0x80204000;
constexpr uint32_t kVoiceBlocks = kDataBase;                // parameter blocks, 0x100 apart
constexpr uint32_t kCommandLists = kDataBase + 0x1000;      // two, 0x100 apart
constexpr uint32_t kStereoOut = kDataBase + 0x2000;         // two frames of 160 stereo samples, 0x280 apart
constexpr uint32_t kSurroundOut = kDataBase + 0x3000;       // two blocks of 160 words, 0x280 apart
constexpr uint32_t kBusSetup = kDataBase + 0x3800;          // an all-zero bus set-up record
constexpr uint32_t kFramesPlayed = kDataBase + 0x3C00;      // frames handed to the audio DMA
constexpr uint32_t kTextBase = 0x80005200;
constexpr uint32_t kTextSize = 0x40;
constexpr uint32_t kAIDHandler = kTextBase;                 // __AIDHandler

constexpr uint32_t kFrameSamples = 160;  // 5 ms at 32 kHz

// One looping voice of 4-bit ADPCM samples in ARAM.
struct AdpcmVoice {
    uint32_t aram_byte;     // where the sample data starts (frames of 8 bytes)
    uint32_t frames;        // 8-byte frames: a header byte and 14 samples each
    uint16_t volume;        // main left and right
    uint32_t ratio;         // 16.16 resampling step (0x10000: the voice's rate is the output rate)
    uint8_t predictor_scale;  // of the first frame
};

void register_functions(ModuleTables& tables);

// Boots the DSP and starts the audio DMA with silent frames. Needs
// guest::hw::init (the external-interrupt handler) first.
void start(PPCContext& ctx);

// Makes `voice` the only voice and starts it.
void play(PPCContext& ctx, const AdpcmVoice& voice);

// Changes the running voice's resampling step (its pitch).
void set_ratio(uint32_t ratio);

// Stops the voice.
void stop();

// A looping 4-bit ADPCM sine of 32 samples a period (1 kHz at ratio 0x10000),
// written at `address` in main memory: kToneFrames frames with header byte
// kToneHeader (coefficient pair 0, scale 11: each nibble is the sample itself),
// as a sound tool would have encoded it.
constexpr uint32_t kToneFrames = 16;
constexpr uint32_t kToneBytes = kToneFrames * 8;
constexpr uint8_t kToneHeader = 0x0B;
void write_tone(uint32_t address);

// Frames played so far.
uint32_t frames_played();

}  // namespace guest::ax

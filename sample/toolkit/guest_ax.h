// The guest's AX voice driver, written as translated guest code is: voice
// parameter blocks, one command list per audio frame mailed to the DSP, and
// the audio-DMA handler that plays each mixed frame and orders the next. On
// top of the mixer it keeps each voice's volume envelope, hands the aux A bus
// to the game's effect callback, and calls the game once per audio frame.
#pragma once

#include <cstdint>

#include "runtime/ppc_interface.h"
#include "sample/toolkit/module_tables.h"

namespace guest::ax {

constexpr uint32_t kVoices = 16;

// Guest addresses of the driver's data.
constexpr uint32_t kDataBase = 0x80204000;
constexpr uint32_t kVoiceBlocks = kDataBase;                // kVoices parameter blocks, 0x100 apart, chained
constexpr uint32_t kCommandLists = kDataBase + 0x1000;      // two, 0x100 apart
constexpr uint32_t kStereoOut = kDataBase + 0x2000;         // two frames of 160 stereo samples, 0x280 apart
constexpr uint32_t kSurroundOut = kDataBase + 0x3000;       // two blocks of 160 words, 0x280 apart
constexpr uint32_t kBusSetup = kDataBase + 0x3800;          // an all-zero bus set-up record
constexpr uint32_t kFramesPlayed = kDataBase + 0x3C00;      // frames handed to the audio DMA
constexpr uint32_t kAuxCallback = kDataBase + 0x3C04;       // guest function for the aux A bus, 0: none
constexpr uint32_t kFrameCallback = kDataBase + 0x3C08;     // guest function called each audio frame, 0: none
constexpr uint32_t kAuxBuffers = 0x80210000;                // two aux A blocks, 0x800 apart (see set_aux_callback)
constexpr uint32_t kVoiceStates = 0x80211000;               // the envelopes, kVoiceStateSize apart
constexpr uint32_t kTextBase = 0x80005200;
constexpr uint32_t kTextSize = 0x40;
constexpr uint32_t kAIDHandler = kTextBase;                 // __AIDHandler

constexpr uint32_t kFrameSamples = 160;  // 5 ms at 32 kHz
constexpr uint32_t kSampleRate = 32000;
constexpr uint32_t kAuxChannelBytes = 0x280;  // 160 big-endian 32-bit samples: left, right, surround follow

// A voice's envelope record.
// Field                                        offset  bytes
constexpr uint32_t kEnvStage = 0x00;          //  2  EnvelopeStage
constexpr uint32_t kEnvLevel = 0x02;          //  2  the volume (1.15) at the start of the next frame
constexpr uint32_t kEnvAttackStep = 0x04;     //  2  per audio frame
constexpr uint32_t kEnvDecayStep = 0x06;      //  2
constexpr uint32_t kEnvSustain = 0x08;        //  2
constexpr uint32_t kEnvReleaseFrames = 0x0A;  //  2
constexpr uint32_t kEnvReleaseStep = 0x0C;    //  2  set when the release starts
constexpr uint32_t kVoiceStateSize = 0x20;

enum EnvelopeStage : uint16_t { kEnvOff = 0, kEnvAttack = 1, kEnvDecay = 2, kEnvSustainStage = 3, kEnvRelease = 4 };

constexpr uint16_t kFullVolume = 0x7FFF;

// One looping voice of 4-bit ADPCM samples in ARAM, without predictors.
struct AdpcmVoice {
    uint32_t aram_byte;     // where the sample data starts (frames of 8 bytes)
    uint32_t frames;        // 8-byte frames: a header byte and 14 samples each
    uint16_t volume;        // main left and right
    uint32_t ratio;         // 16.16 resampling step (0x10000: the voice's rate is the output rate)
    uint8_t predictor_scale;  // of the first frame
};

// A sound as a sound tool wrote it (sample/toolkit/adpcm_header.h): its header
// in main memory, its frames copied to ARAM.
struct Sound {
    uint32_t header;
    uint32_t aram_byte;
};

// Attack from silence to full volume, decay to the sustain level, then hold
// until released; the release fades to silence and stops the voice. Times
// in audio frames (5 ms); 0 is immediate.
struct Envelope {
    uint16_t attack_frames = 0;
    uint16_t decay_frames = 0;
    uint16_t sustain = kFullVolume;
    uint16_t release_frames = 0;
};

struct VoiceStart {
    Sound sound;
    uint32_t ratio = 0x10000;  // 16.16 step through the sound's samples
    uint16_t left = kFullVolume, right = kFullVolume;  // main bus volumes
    uint16_t aux_a = 0;        // send to the aux A bus (both sides)
    Envelope envelope;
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

// Starts voice `v` (0 to kVoices - 1) on a sound from its beginning, with its
// envelope's attack. Replaces whatever the voice played.
void voice_start(uint32_t v, const VoiceStart& start);
// Begins the voice's release (a voice without one stops at once).
void voice_release(uint32_t v);
// Silences the voice at once.
void voice_stop(uint32_t v);
// True while the voice plays (its release included).
bool voice_running(uint32_t v);
// The voice's main bus volumes, from the next audio frame on.
void voice_set_volume(uint32_t v, uint16_t left, uint16_t right);

// The 16.16 step that plays a sound of `rate` Hz recorded at `sound_hz` at `hz`.
uint32_t ratio_for(double hz, double sound_hz, uint32_t rate = kSampleRate);

// Each audio frame the mixer writes the aux A bus to a block (left, right and
// surround, kAuxChannelBytes apart) and calls the guest function `function`
// with r3 = the block; what the function leaves there is mixed back into the
// main bus in the next frame. 0 removes the callback.
void set_aux_callback(uint32_t function);

// Calls the guest function `function` once per audio frame, after the
// frame's mix (a sequencer's clock). 0 removes the callback.
void set_frame_callback(uint32_t function);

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

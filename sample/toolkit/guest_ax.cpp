/*
 * Keeps a DSP mixer fed from guest memory with two output buffers that swap roles each audio
 * frame. start builds the voice chain and one command list per buffer, then starts the audio DMA;
 * from there the interrupt handler orders the next mix, queues its buffer, runs the aux effect and
 * moves the envelopes on. The voice functions send nothing to the DSP themselves: they edit
 * parameter blocks and envelope records in memory, which later mixes and handler passes pick up.
 * start has to run before them, since it links and clears those records.
 */
#include "sample/toolkit/guest_ax.h"

#include <algorithm>
#include <cmath>

#include "audio/ax_pb.h"
#include "sample/toolkit/adpcm_header.h"
#include "sample/toolkit/calls.h"
#include "sample/toolkit/guest_audio.h"
#include "sample/toolkit/guest_hw.h"
#include "sample/toolkit/guest_memory.h"

namespace guest::ax {
namespace {

PPCFunc slot_AIDHandler;

// Two 16-bit channels per sample: 160 * 4 = 640 bytes, which is the 0x280 spacing of the stereo
// buffers and a whole number of 32-byte DMA blocks.
constexpr uint32_t kFrameBytes = kFrameSamples * 4;
// Room for three channels of 0x280 bytes (0x780), rounded up.
constexpr uint32_t kAuxBlockStride = 0x800;

// Mixer control: the main bus and the aux A bus, left and right.
constexpr uint16_t kMixMain = 0x0003;
constexpr uint16_t kMixAuxA = 0x0030;
// PB words of the aux A send volumes.
constexpr int kAuxALeftVolume = 13, kAuxARightVolume = 15;
constexpr uint16_t kResamplePolyphase = 0;  // linear when the console's tables are missing
constexpr uint16_t kFormatAdpcm = 0;

uint32_t pb(uint32_t v) { return kVoiceBlocks + 0x100 * v; }
uint32_t state(uint32_t v) { return kVoiceStates + kVoiceStateSize * v; }
uint16_t pb_read(uint32_t v, int word) { return r16(pb(v) + 2 * word); }
void pb_write(uint32_t v, int word, uint16_t value) { w16(pb(v) + 2 * word, value); }
void pb_write32(uint32_t v, int word, uint32_t value) {
    pb_write(v, word, static_cast<uint16_t>(value >> 16));
    pb_write(v, word + 1, static_cast<uint16_t>(value));
}

// Clears a voice's block, keeping its place in the chain.
void pb_clear(uint32_t v) {
    // The link takes the first two words, so clearing starts behind it; a cleared link would cut
    // the later voices out of the mix.
    for (int i = pbw::kNext + 2; i < pbw::kWords; ++i) pb_write(v, i, 0);
}

// Writes the high half first, without the top three address bits, and moves the cursor on:
// 0x80204000 becomes the words 0x0020, 0x4000.
void put_address(uint32_t& at, uint32_t address) {
    w16(at, static_cast<uint16_t>((address >> 16) & 0x1FFF));
    w16(at + 2, static_cast<uint16_t>(address));
    at += 4;
}
void put_word(uint32_t& at, uint16_t word) {
    w16(at, word);
    at += 2;
}

// One frame's list: clear the buses, mix the voices, exchange the aux A bus
// (this frame's out to block `buffer`, the effect's return from the other),
// write the output.
void write_command_list(uint32_t buffer) {
    uint32_t at = kCommandLists + 0x100 * buffer;
    put_word(at, kAxGcSetup);
    put_address(at, kBusSetup);
    put_word(at, kAxGcPbList);
    put_address(at, pb(0));
    put_word(at, kAxGcMixVoices);
    put_word(at, kAxGcAuxA);
    put_address(at, kAuxBuffers + kAuxBlockStride * buffer);
    // The other block holds what the effect left there after the previous frame, so an effect is
    // heard one frame late.
    put_address(at, kAuxBuffers + kAuxBlockStride * (buffer ^ 1));
    put_word(at, kAxGcOutput);
    put_address(at, kSurroundOut + 0x280 * buffer);
    put_address(at, kStereoOut + 0x280 * buffer);
    put_word(at, kAxGcEnd);
}

void point_audio_dma_at(uint32_t buffer) {
    const uint32_t stereo = (kStereoOut + 0x280 * buffer) & 0x1FFFFFFF;
    w16(audio::kAudioDmaHigh, static_cast<uint16_t>(stereo >> 16));
    w16(audio::kAudioDmaLow, static_cast<uint16_t>(stereo));
}

// Programs the voice's envelope for the coming frame: the mixer ramps word 50
// from the level by the delta each sample. A ramp too small for one step a
// sample lands on its target at once.
void envelope_step(uint32_t v) {
    const uint32_t s = state(v);
    const int level = r16(s + kEnvLevel);
    int next = level;
    switch (r16(s + kEnvStage)) {
    // A stage that reaches its target hands over at once, but this frame still ramps to that
    // target; the new stage first acts on the next call.
    case kEnvAttack:
        next = std::min<int>(kFullVolume, level + r16(s + kEnvAttackStep));
        if (next == kFullVolume) w16(s + kEnvStage, kEnvDecay);
        break;
    case kEnvDecay:
        next = std::max<int>(r16(s + kEnvSustain), level - r16(s + kEnvDecayStep));
        if (next == r16(s + kEnvSustain)) w16(s + kEnvStage, kEnvSustainStage);
        break;
    case kEnvSustainStage:
        next = r16(s + kEnvSustain);
        break;
    case kEnvRelease:
        // Checked before stepping: the frame that fades down to zero still has to be mixed, so the
        // voice is switched off one call later.
        if (level == 0) {
            pb_write(v, pbw::kRunning, 0);
            w16(s + kEnvStage, kEnvOff);
            return;
        }
        next = std::max(0, level - r16(s + kEnvReleaseStep));
        break;
    default:
        return;
    }
    // The division drops the remainder: from 0 to 3276 the delta is 20, and the ramp covers 3200.
    // The exact target is stored as the level and the next frame starts from it, so the error
    // doesn't add up. Changes under 160 give delta 0 and are written as the target itself.
    const int delta = (next - level) / static_cast<int>(kFrameSamples);
    pb_write(v, pbw::kEnvelope, static_cast<uint16_t>(delta ? level : next));
    pb_write(v, pbw::kEnvelopeDelta, static_cast<uint16_t>(delta));
    w16(s + kEnvLevel, static_cast<uint16_t>(next));
}

// Zero frames means the whole span in one step. Otherwise the step is rounded down, but to no less
// than 1 so that a long ramp still ends: 32767 over 10 frames gives 3276, ten steps reach 32760,
// and an eleventh is cut off at full volume.
uint16_t step_per_frame(uint32_t span, uint16_t frames) {
    return static_cast<uint16_t>(frames ? std::max<uint32_t>(1, span / frames) : span);
}

// The game's audio-DMA interrupt handler: the block just started plays one
// buffer; mix the next frame into the other and play it next. Then the aux
// effect gets the frame's aux bus, the envelopes move on, and the game's
// frame callback runs.
void body_AIDHandler(PPCContext& ctx) {
    Frame frame(ctx, 0x20);
    const uint32_t played = r32(kFramesPlayed) + 1;
    w32(kFramesPlayed, played);
    // The count's low bit picks the buffer. start plays buffer 0 with the count at 0, so the first
    // interrupt mixes buffer 1, the second buffer 0, and so on.
    const uint32_t next = played & 1;
    audio::send_command_list(ctx, (kCommandLists + 0x100 * next) & 0x1FFFFFFF);
    point_audio_dma_at(next);
    if (const uint32_t effect = r32(kAuxCallback)) {
        ctx.r[3] = kAuxBuffers + kAuxBlockStride * next;
        call_indirect(ctx, effect, kAIDHandler + 0x20);
    }
    for (uint32_t v = 0; v < kVoices; ++v) {
        // A voice started by play also has this stage, so its constant envelope is left alone
        // here.
        if (r16(state(v) + kEnvStage) == kEnvOff) continue;
        if (pb_read(v, pbw::kRunning) != 1) {
            w16(state(v) + kEnvStage, kEnvOff);  // the sound ended
            continue;
        }
        envelope_step(v);
    }
    // Called after the envelope loop: voice_start programs its own first ramp, and a voice started
    // by the callback before the loop would be stepped twice ahead of its first mix.
    if (const uint32_t callback = r32(kFrameCallback)) call_indirect(ctx, callback, kAIDHandler + 0x28);
}

}  // namespace

void register_functions(ModuleTables& tables) {
    tables.hookable<&slot_AIDHandler>("__AIDHandler", kAIDHandler, body_AIDHandler);
}

void start(PPCContext& ctx) {
    uint32_t boot = 0, ready = 0;
    audio::dsp_boot(ctx, boot, ready);
    for (uint32_t i = 0; i < 54; i += 2) w16(kBusSetup + i, 0);
    for (uint32_t v = 0; v < kVoices; ++v) {
        pb_clear(v);
        // Links are physical addresses; the last voice's 0 ends the chain.
        pb_write32(v, pbw::kNext, v + 1 < kVoices ? pb(v + 1) & 0x1FFFFFFF : 0);
        for (uint32_t i = 0; i < kVoiceStateSize; i += 4) w32(state(v) + i, 0);
    }
    // The first list reads its effect return from block 1 before anything has been mixed, so both
    // blocks must start silent.
    for (uint32_t i = 0; i < 2 * kAuxBlockStride; i += 4) w32(kAuxBuffers + i, 0);
    // Both lists are fixed from here on; the handler just alternates between them.
    write_command_list(0);
    write_command_list(1);
    // The handler reads the counter and both callbacks, so they are set before it is installed and
    // the DMA started.
    w32(kFramesPlayed, 0);
    w32(kAuxCallback, 0);
    w32(kFrameCallback, 0);
    hw::set_audio_dma_handler(kAIDHandler);
    audio::dsp_control_set(dspreg::kAudioDmaMask);
    audio::send_command_list(ctx, kCommandLists & 0x1FFFFFFF);
    point_audio_dma_at(0);
    w32(audio::kAiControl, aireg::kPlay | aireg::kDma32kHz);
    // The length is in 32-byte blocks: 640 / 32 = 20.
    w16(audio::kAudioDmaControl, static_cast<uint16_t>(dspreg::kAudioDmaStart | kFrameBytes / 32));
}

void play(PPCContext&, const AdpcmVoice& voice) {
    // A frame of 8 bytes is 16 nibbles, the first two its header, so playback and loop start at
    // first + 2, and the end is the last nibble itself. For ARAM byte 0x1000 and 16 frames: first
    // 0x2000, start 0x2002, end 0x20FF.
    const uint32_t first = voice.aram_byte * 2;  // nibble addresses
    const uint32_t end = first + voice.frames * 16 - 1;
    // Also turns every envelope off, which keeps the handler from changing the full-volume level
    // set below.
    for (uint32_t v = 0; v < kVoices; ++v) voice_stop(v);
    pb_clear(0);
    pb_write(0, pbw::kSrcType, 1);  // linear
    pb_write(0, pbw::kMixerControl, kMixMain);
    pb_write(0, pbw::kMainLeftVolume, voice.volume);
    pb_write(0, pbw::kMainRightVolume, voice.volume);
    pb_write(0, pbw::kEnvelope, kFullVolume);
    pb_write(0, pbw::kLoopFlag, 1);
    pb_write(0, pbw::kFormat, kFormatAdpcm);
    pb_write32(0, pbw::kLoopAddr, first + 2);
    pb_write32(0, pbw::kEndAddr, end);
    pb_write32(0, pbw::kCurAddr, first + 2);
    pb_write(0, pbw::kPredScale, voice.predictor_scale);
    pb_write(0, pbw::kLoopPredScale, voice.predictor_scale);
    pb_write32(0, pbw::kSrcRatio, voice.ratio);
    // Set last, so that the block is complete once the voice counts as running.
    pb_write(0, pbw::kRunning, 1);
}

void set_ratio(uint32_t ratio) { pb_write32(0, pbw::kSrcRatio, ratio); }

void stop() { voice_stop(0); }

// The header's addresses are nibble offsets from the sound's start, hence the doubled ARAM address
// added to each. The voice is switched off while its block is rebuilt and switched on as the final
// step.
void voice_start(uint32_t v, const VoiceStart& start) {
    using namespace adpcm_header;
    const uint32_t h = start.sound.header, base = start.sound.aram_byte * 2;
    pb_write(v, pbw::kRunning, 0);
    pb_clear(v);
    pb_write(v, pbw::kSrcType, kResamplePolyphase);
    pb_write(v, pbw::kMixerControl, start.aux_a ? kMixMain | kMixAuxA : kMixMain);
    pb_write(v, pbw::kMainLeftVolume, start.left);
    pb_write(v, pbw::kMainRightVolume, start.right);
    pb_write(v, kAuxALeftVolume, start.aux_a);
    pb_write(v, kAuxARightVolume, start.aux_a);
    pb_write(v, pbw::kLoopFlag, r16(h + kLoopFlag));
    pb_write(v, pbw::kFormat, kFormatAdpcm);
    pb_write32(v, pbw::kLoopAddr, base + r32(h + kLoopStart));
    pb_write32(v, pbw::kEndAddr, base + r32(h + kLoopEnd));
    pb_write32(v, pbw::kCurAddr, base + r32(h + kCurrent));
    for (int i = 0; i < 16; ++i) pb_write(v, pbw::kAdpcmCoefs + i, r16(h + kCoefficients + 2 * i));
    pb_write(v, pbw::kPredScale, r16(h + kPredScale));
    pb_write(v, pbw::kYn1, r16(h + kYn1));
    pb_write(v, pbw::kYn2, r16(h + kYn2));
    pb_write(v, pbw::kLoopPredScale, r16(h + kLoopPredScale));
    pb_write(v, pbw::kLoopYn1, r16(h + kLoopYn1));
    pb_write(v, pbw::kLoopYn2, r16(h + kLoopYn2));
    pb_write32(v, pbw::kSrcRatio, start.ratio);

    const uint32_t s = state(v);
    const Envelope& e = start.envelope;
    w16(s + kEnvStage, kEnvAttack);
    w16(s + kEnvLevel, 0);
    w16(s + kEnvAttackStep, step_per_frame(kFullVolume, e.attack_frames));
    // The decay covers just the distance from full volume to sustain; the clamp keeps the
    // subtraction from going below zero.
    w16(s + kEnvDecayStep, step_per_frame(kFullVolume - std::min(e.sustain, kFullVolume), e.decay_frames));
    w16(s + kEnvSustain, std::min(e.sustain, kFullVolume));
    // The release step can't be worked out yet, as it depends on the level at the moment of
    // release.
    w16(s + kEnvReleaseFrames, e.release_frames);
    // Programs the first frame's ramp; without it the cleared envelope words would make that frame
    // silent.
    envelope_step(v);
    pb_write(v, pbw::kRunning, 1);
}

// The step comes from the current level, so a release during the attack still takes about its full
// time: level 16000 over 10 frames falls by 1600 a frame. A second call while releasing starts the
// timing again from the lower level.
void voice_release(uint32_t v) {
    const uint32_t s = state(v);
    if (r16(s + kEnvStage) == kEnvOff) return voice_stop(v);
    w16(s + kEnvStage, kEnvRelease);
    w16(s + kEnvReleaseStep, step_per_frame(r16(s + kEnvLevel), r16(s + kEnvReleaseFrames)));
}

void voice_stop(uint32_t v) {
    pb_write(v, pbw::kRunning, 0);
    w16(state(v) + kEnvStage, kEnvOff);
}

bool voice_running(uint32_t v) { return pb_read(v, pbw::kRunning) == 1; }

void voice_set_volume(uint32_t v, uint16_t left, uint16_t right) {
    pb_write(v, pbw::kMainLeftVolume, left);
    pb_write(v, pbw::kMainRightVolume, right);
}

// Computed in floating point from left to right, so no integer division cuts the result. At the
// default rate, a 1000 Hz sound played at 500 Hz gives 0x8000. `sound_hz` must not be 0.
uint32_t ratio_for(double hz, double sound_hz, uint32_t rate) {
    return static_cast<uint32_t>(std::lround(hz / sound_hz * rate / kSampleRate * 0x10000));
}

void set_aux_callback(uint32_t function) { w32(kAuxCallback, function); }

void set_frame_callback(uint32_t function) { w32(kFrameCallback, function); }

void write_tone(uint32_t address) {
    // Negative samples become 4-bit two's complement: k = 24 gives -7, stored as 9.
    auto nibble = [](uint32_t k) {
        return static_cast<uint8_t>(static_cast<int>(std::lround(7 * std::sin(2 * M_PI * k / 32))) & 0xF);
    };
    // 16 frames of 14 samples are 224, exactly 7 periods of 32, so the loop joins without a jump.
    for (uint32_t f = 0; f < kToneFrames; ++f) {
        w8(address + 8 * f, kToneHeader);
        for (uint32_t n = 0; n < 14; n += 2) {
            const uint32_t k = 14 * f + n;
            w8(address + 8 * f + 1 + n / 2, static_cast<uint8_t>(nibble(k) << 4 | nibble(k + 1)));
        }
    }
}

uint32_t frames_played() { return r32(kFramesPlayed); }

}  // namespace guest::ax

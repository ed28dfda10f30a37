#include "sample/game/game_audio.h"

#include <algorithm>
#include <cmath>

#include "sample/game/console_line.h"
#include "sample/game/disc_file.h"
#include "sample/game/sound_bank.h"
#include "sample/game/sys_layout.h"
#include "sample/toolkit/adpcm_header.h"
#include "sample/toolkit/calls.h"
#include "sample/toolkit/guest_audio.h"
#include "sample/toolkit/guest_ax.h"

using namespace guest;
using namespace sample;

namespace {

// The music's state.
// Field                                     offset  bytes
constexpr uint32_t kFramesInStep = 0x00;   //  4  audio frames into the current step
constexpr uint32_t kStep = 0x04;           //  4  the tune's step
constexpr uint32_t kNextEvent = 0x08;      //  4  index of the next event to play
constexpr uint32_t kPlaying = 0x0C;        //  4  1: the tune is loaded and runs
constexpr uint32_t kMaster = 0x10;         //  4  the music's volume (1.15)
constexpr uint32_t kLeadNext = 0x14;       //  4  round robins over the voices of a track
constexpr uint32_t kPadNext = 0x18;        //  4
constexpr uint32_t kSfxNext = 0x1C;        //  4
constexpr uint32_t kEndStep = 0x20;        //  2 x kVoices  the step a voice's note is released at, 0xFFFF: none
constexpr uint32_t kBaseVolume = 0x40;     //  2 x kVoices  a music voice's volume before the master
constexpr uint32_t kEchoPosition = 0x60;   //  4  in the delay line
constexpr uint32_t kSoundsLoaded = 0x64;   //  4  1: the sound bank is in ARAM

// Voices of each track; the effects take the last four.
constexpr uint32_t kBassVoice = 0;
constexpr uint32_t kLeadVoices[] = {1, 2};
constexpr uint32_t kPadVoices[] = {3, 4, 5, 6, 7, 8};
constexpr uint32_t kDrumVoices[] = {9, 10, 11};  // by Drum
constexpr uint32_t kSfxFirst = 12, kSfxCount = 4;
constexpr uint16_t kNoEnd = 0xFFFF;

// The echo: a ping-pong delay of a quarter second, each repeat a little under half as loud.
constexpr uint32_t kEchoSamples = 8000;
static_assert(kEchoSamples * 4 <= kEchoLineSize);

// The music's master volume: where it heads while effects play and while they don't.
constexpr uint16_t kMasterFull = 0x7FFF, kMasterDipped = 0x5000, kMasterStep = 0x0800;

uint32_t music(uint32_t field) { return kMusicState + field; }

ax::Sound sound(uint32_t id) {
    const uint32_t offset = r32(kSoundBank + 8 + 4 * id);
    return {kSoundBank + offset, kAramSoundBank + offset + adpcm_header::kSize};
}

double note_hz(uint32_t note) { return 440.0 * std::pow(2.0, (static_cast<int>(note) - 69) / 12.0); }

uint16_t scaled(uint32_t volume, uint32_t by) { return static_cast<uint16_t>(volume * by >> 15); }

struct Instrument {
    uint32_t sound;
    double sound_hz;  // 0: played at its own pitch
    uint16_t volume;
    uint16_t aux_a;
    ax::Envelope envelope;
};

Instrument instrument(uint32_t track, uint32_t note) {
    switch (track) {
    case kTrackBass: return {kSoundBass, kBassSoundHz, 0x3400, 0, {1, 24, 0x5000, 6}};
    case kTrackLead: return {kSoundLead, kLeadSoundHz, 0x1400, 0x2400, {2, 40, 0x5800, 30}};
    case kTrackPad: return {kSoundPad, kPadSoundHz, 0x0600, 0x1400, {50, 0, ax::kFullVolume, 70}};
    default: {
        const uint16_t volumes[] = {0x1C00, 0x1200, 0x0A00};
        const uint32_t drum = std::min<uint32_t>(note, kDrumHat);
        return {kSoundKick + drum, 0, volumes[drum], static_cast<uint16_t>(drum == kDrumSnare ? 0x1000 : 0), {}};
    }
    }
}

uint32_t voice_for(uint32_t track, uint32_t note) {
    auto next = [](uint32_t field, uint32_t count) {
        const uint32_t i = r32(music(field));
        w32(music(field), (i + 1) % count);
        return i;
    };
    switch (track) {
    case kTrackBass: return kBassVoice;
    case kTrackLead: return kLeadVoices[next(kLeadNext, 2)];
    case kTrackPad: return kPadVoices[next(kPadNext, 6)];
    default: return kDrumVoices[std::min<uint32_t>(note, kDrumHat)];
    }
}

void play_event(uint32_t event, uint32_t step) {
    using namespace tune_file;
    const uint32_t track = r8(event + kEventTrack), note = r8(event + kEventNote);
    if (track >= kTrackCount) return;
    const Instrument in = instrument(track, note);
    const uint32_t v = voice_for(track, note);
    const uint16_t base = scaled(in.volume, r8(event + kEventVelocity) * 258);  // velocity 127: full
    const uint16_t volume = scaled(base, r32(music(kMaster)));
    ax::voice_start(v, {.sound = sound(in.sound),
                        .ratio = in.sound_hz > 0 ? ax::ratio_for(note_hz(note), in.sound_hz) : 0x10000,
                        .left = volume, .right = volume, .aux_a = in.aux_a, .envelope = in.envelope});
    w16(music(kBaseVolume) + 2 * v, base);
    w16(music(kEndStep) + 2 * v, track == kTrackDrums ? kNoEnd : static_cast<uint16_t>(step + r8(event + kEventLength)));
}

// Each audio frame: at the start of a step, release the notes that end there
// and start the step's events; then count the frame.
void body_music_tick(PPCContext& ctx) {
    using namespace tune_file;
    if (r32(music(kPlaying)) != 1) return;
    Frame frame(ctx, 0x20);
    const uint32_t step = r32(music(kStep));
    if (r32(music(kFramesInStep)) == 0) {
        for (uint32_t v = 0; v < kSfxFirst; ++v)
            if (r16(music(kEndStep) + 2 * v) == step) {
                ax::voice_release(v);
                w16(music(kEndStep) + 2 * v, kNoEnd);
            }
        const uint32_t count = r16(kTuneBuffer + kEventCount);
        uint32_t i = r32(music(kNextEvent));
        for (; i < count; ++i) {
            const uint32_t event = kTuneBuffer + kEvents + kEventSize * i;
            if (r16(event + kEventStep) != step) break;
            play_event(event, step);
        }
        w32(music(kNextEvent), i);
    }
    if (r32(music(kFramesInStep)) + 1 < r16(kTuneBuffer + kFramesPerStep)) {
        w32(music(kFramesInStep), r32(music(kFramesInStep)) + 1);
        return;
    }
    w32(music(kFramesInStep), 0);
    const uint32_t loop_start = r16(kTuneBuffer + kLoopStart), loop_end = r16(kTuneBuffer + kLoopEnd);
    if (step + 1 < loop_end) return w32(music(kStep), step + 1);
    // Back to the loop's start: notes held over the end are released as far into the loop.
    w32(music(kStep), loop_start);
    for (uint32_t v = 0; v < kSfxFirst; ++v) {
        const uint32_t end = r16(music(kEndStep) + 2 * v);
        if (end != kNoEnd && end >= loop_end) w16(music(kEndStep) + 2 * v, static_cast<uint16_t>(end - (loop_end - loop_start)));
    }
    uint32_t i = 0;
    while (i < r16(kTuneBuffer + kEventCount) && r16(kTuneBuffer + kEvents + kEventSize * i + kEventStep) < loop_start) ++i;
    w32(music(kNextEvent), i);
}

int32_t saturate16(int32_t v) { return std::clamp(v, -32768, 32767); }

// The aux A callback: r3 = the frame's aux bus (left, right, surround). Each
// side's delay line takes the input and the other side's echo, so repeats
// bounce between the speakers; the bus is replaced by what the lines give back.
void body_echo(PPCContext& ctx) {
    const uint32_t block = ctx.r[3];
    uint32_t position = r32(music(kEchoPosition));
    for (uint32_t i = 0; i < ax::kFrameSamples; ++i) {
        const uint32_t left = block + 4 * i, right = left + ax::kAuxChannelBytes;
        const uint32_t line = kEchoLine + 4 * position;
        const int32_t echo_left = static_cast<int16_t>(r16(line)), echo_right = static_cast<int16_t>(r16(line + 2));
        const int32_t in_left = static_cast<int32_t>(r32(left)), in_right = static_cast<int32_t>(r32(right));
        w16(line, static_cast<uint16_t>(saturate16(in_left + (echo_right * 15 >> 5))));
        w16(line + 2, static_cast<uint16_t>(saturate16(in_right + (echo_left * 15 >> 5))));
        w32(left, static_cast<uint32_t>(echo_left));
        w32(right, static_cast<uint32_t>(echo_right));
        position = position + 1 == kEchoSamples ? 0 : position + 1;
    }
    w32(music(kEchoPosition), position);
}

bool load_sounds(PPCContext& ctx) {
    const uint32_t bytes = read_disc_file(ctx, kMainFileName, "sounds.bin", kSoundBank, kSoundBankSize);
    if (bytes == 0 || r32(kSoundBank) != kSoundBankMagic || r32(kSoundBank + 4) != kSoundCount) {
        console_line(ctx, "Tandemry Kip 2 sample: no usable sounds.bin on the disc, playing silently\n");
        return false;
    }
    for (uint32_t s = 0; s < kSoundCount; ++s) {
        const uint32_t offset = r32(kSoundBank + 8 + 4 * s);
        if (offset % 32 || offset + adpcm_header::kSize > bytes) {
            console_line(ctx, "Tandemry Kip 2 sample: sounds.bin is damaged, playing silently\n");
            return false;
        }
    }
    audio::aram_dma(ctx, kSoundBank & 0x01FFFFFF, kAramSoundBank, (bytes + 31) & ~31u, false);
    return true;
}

bool load_tune(PPCContext& ctx) {
    using namespace tune_file;
    const uint32_t bytes = read_disc_file(ctx, kMainFileName, "tune.bin", kTuneBuffer, kTuneBufferSize);
    const bool fits = bytes >= kEvents && bytes >= kEvents + kEventSize * r16(kTuneBuffer + kEventCount);
    if (!fits || r32(kTuneBuffer) != kTuneMagic || r16(kTuneBuffer + kFramesPerStep) == 0 ||
        r16(kTuneBuffer + kLoopStart) >= r16(kTuneBuffer + kLoopEnd)) {
        console_line(ctx, "Tandemry Kip 2 sample: no usable tune.bin on the disc, no music\n");
        return false;
    }
    return true;
}

}  // namespace

void game_audio_register(ModuleTables& t) {
    t.function(kEchoEffect, body_echo);
    t.symbol("game_echo_effect", kEchoEffect);
    t.function(kMusicTick, body_music_tick);
    t.symbol("game_music_tick", kMusicTick);
}

void music_start(PPCContext& ctx) {
    for (uint32_t i = 0; i < 0x80; i += 4) w32(kMusicState + i, 0);
    for (uint32_t v = 0; v < ax::kVoices; ++v) w16(music(kEndStep) + 2 * v, kNoEnd);
    for (uint32_t i = 0; i < kEchoSamples * 4; i += 4) w32(kEchoLine + i, 0);
    ax::start(ctx);
    if (!load_sounds(ctx)) return;
    w32(music(kSoundsLoaded), 1);
    if (!load_tune(ctx)) return;
    w32(music(kMaster), kMasterDipped);
    ax::set_aux_callback(kEchoEffect);
    ax::set_frame_callback(kMusicTick);
    w32(music(kPlaying), 1);
}

void music_update(PPCContext&) {
    if (r32(music(kPlaying)) != 1) return;
    bool effect = false;
    for (uint32_t v = kSfxFirst; v < kSfxFirst + kSfxCount; ++v) effect |= ax::voice_running(v);
    const int32_t master = static_cast<int32_t>(r32(music(kMaster)));
    const int32_t target = effect ? kMasterDipped : kMasterFull;
    const int32_t next = master < target ? std::min(target, master + kMasterStep) : std::max(target, master - kMasterStep);
    if (next == master) return;
    w32(music(kMaster), static_cast<uint32_t>(next));
    for (uint32_t v = 0; v < kSfxFirst; ++v) {
        const uint16_t volume = scaled(r16(music(kBaseVolume) + 2 * v), static_cast<uint32_t>(next));
        ax::voice_set_volume(v, volume, volume);
    }
}

void play_sfx(PPCContext&, Sfx sfx) {
    if (r32(music(kSoundsLoaded)) != 1) return;
    uint32_t v = kSfxFirst;
    while (v < kSfxFirst + kSfxCount && ax::voice_running(v)) ++v;
    if (v == kSfxFirst + kSfxCount) {
        v = kSfxFirst + r32(music(kSfxNext));
        w32(music(kSfxNext), (r32(music(kSfxNext)) + 1) % kSfxCount);
    }
    const uint32_t id = kSoundSfxStart + static_cast<uint32_t>(sfx);
    const bool echoed = sfx == Sfx::kCollect || sfx == Sfx::kSave;
    ax::voice_start(v, {.sound = sound(id), .left = 0x5000, .right = 0x5000,
                        .aux_a = static_cast<uint16_t>(echoed ? 0x1800 : 0)});
}

#include "sample/toolkit/guest_ax.h"

#include <cmath>

#include "sample/toolkit/guest_audio.h"
#include "sample/toolkit/guest_hw.h"
#include "sample/toolkit/guest_memory.h"

namespace guest::ax {
namespace {

PPCFunc slot_AIDHandler;

constexpr uint32_t kAudioDmaHigh = 0xCC005030;
constexpr uint32_t kAudioDmaLow = 0xCC005032;
constexpr uint32_t kAudioDmaControl = 0xCC005036;  // bit 15 start, length in 32-byte units
constexpr uint32_t kAiControl = 0xCC006C00;
constexpr uint16_t kDspMaskAudioDma = 0x0010;
constexpr uint32_t kFrameBytes = kFrameSamples * 4;

// Parameter block words.
constexpr uint32_t kPbWords = 98;
enum PbWord : uint32_t {
    kNextHigh = 0, kNextLow = 1, kResampling = 4, kMixerControl = 6, kRunning = 7, kMainLeft = 9, kMainRight = 11,
    kEnvelope = 50, kLoop = 55, kFormat = 56, kLoopHigh = 57, kLoopLow = 58, kEndHigh = 59, kEndLow = 60,
    kCurrentHigh = 61, kCurrentLow = 62, kPredictorScale = 80, kRatioHigh = 83, kRatioLow = 84, kLoopPredictorScale = 90,
};

uint32_t voice_block() { return kVoiceBlocks; }
void pb_write(uint32_t word, uint16_t value) { w16(voice_block() + 2 * word, value); }
void pb_write32(uint32_t word, uint32_t value) {
    pb_write(word, static_cast<uint16_t>(value >> 16));
    pb_write(word + 1, static_cast<uint16_t>(value));
}

// One frame's list: clear the buses, mix the voices, write the output.
void write_command_list(uint32_t buffer) {
    const uint32_t list = kCommandLists + 0x100 * buffer;
    const uint32_t stereo = kStereoOut + 0x280 * buffer, surround = kSurroundOut + 0x280 * buffer;
    const uint16_t words[] = {
        0x0000, static_cast<uint16_t>((kBusSetup >> 16) & 0x1FFF), static_cast<uint16_t>(kBusSetup),
        0x0002, static_cast<uint16_t>((voice_block() >> 16) & 0x1FFF), static_cast<uint16_t>(voice_block()),
        0x0003,
        0x000E, static_cast<uint16_t>((surround >> 16) & 0x1FFF), static_cast<uint16_t>(surround),
        static_cast<uint16_t>((stereo >> 16) & 0x1FFF), static_cast<uint16_t>(stereo),
        0x000F,
    };
    for (uint32_t i = 0; i < sizeof words / sizeof words[0]; ++i) w16(list + 2 * i, words[i]);
}

void point_audio_dma_at(uint32_t buffer) {
    const uint32_t stereo = (kStereoOut + 0x280 * buffer) & 0x1FFFFFFF;
    w16(kAudioDmaHigh, static_cast<uint16_t>(stereo >> 16));
    w16(kAudioDmaLow, static_cast<uint16_t>(stereo));
}

// The game's audio-DMA interrupt handler: the block just started plays one
// buffer; mix the next frame into the other and play it next.
void body_AIDHandler(PPCContext& ctx) {
    const uint32_t played = r32(kFramesPlayed) + 1;
    w32(kFramesPlayed, played);
    const uint32_t next = played & 1;
    audio::send_command_list(ctx, (kCommandLists + 0x100 * next) & 0x1FFFFFFF);
    point_audio_dma_at(next);
}

}  // namespace

void register_functions(ModuleTables& tables) {
    tables.hookable<&slot_AIDHandler>("__AIDHandler", kAIDHandler, body_AIDHandler);
}

void start(PPCContext& ctx) {
    uint32_t boot = 0, ready = 0;
    audio::dsp_boot(ctx, boot, ready);
    for (uint32_t i = 0; i < 54; i += 2) w16(kBusSetup + i, 0);
    for (uint32_t i = 0; i < kPbWords; ++i) pb_write(i, 0);  // no voice running yet
    write_command_list(0);
    write_command_list(1);
    w32(kFramesPlayed, 0);
    hw::set_audio_dma_handler(kAIDHandler);
    audio::dsp_control_set(kDspMaskAudioDma);
    audio::send_command_list(ctx, kCommandLists & 0x1FFFFFFF);
    point_audio_dma_at(0);
    w32(kAiControl, 0x41);  // play, 32 kHz DMA
    w16(kAudioDmaControl, static_cast<uint16_t>(0x8000 | kFrameBytes / 32));
}

void play(PPCContext&, const AdpcmVoice& voice) {
    const uint32_t first = voice.aram_byte * 2;  // nibble addresses
    const uint32_t end = first + voice.frames * 16 - 1;
    for (uint32_t i = 0; i < kPbWords; ++i) pb_write(i, 0);
    pb_write(kResampling, 1);  // linear
    pb_write(kMixerControl, 0x0003);  // main left and right
    pb_write(kMainLeft, voice.volume);
    pb_write(kMainRight, voice.volume);
    pb_write(kEnvelope, 0x7FFF);
    pb_write(kLoop, 1);
    pb_write(kFormat, 0x0000);  // 4-bit ADPCM
    pb_write32(kLoopHigh, first + 2);
    pb_write32(kEndHigh, end);
    pb_write32(kCurrentHigh, first + 2);
    pb_write(kPredictorScale, voice.predictor_scale);
    pb_write(kLoopPredictorScale, voice.predictor_scale);
    pb_write32(kRatioHigh, voice.ratio);
    pb_write(kRunning, 1);
}

void set_ratio(uint32_t ratio) { pb_write32(kRatioHigh, ratio); }

void stop() { pb_write(kRunning, 0); }

void write_tone(uint32_t address) {
    auto nibble = [](uint32_t k) {
        return static_cast<uint8_t>(static_cast<int>(std::lround(7 * std::sin(2 * M_PI * k / 32))) & 0xF);
    };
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

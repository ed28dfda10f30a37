// Where the sample game's sound, save, rumble and loader code and data sit
// in guest memory (beside sample_layout.h, which holds the rest of the game).
#pragma once

#include <cstdint>

namespace sample {

// Guest functions the OS or the audio driver calls back, 0x40 bytes of text each.
constexpr uint32_t kSysTextBase = 0x80003C00;
constexpr uint32_t kSysTextSize = 0x100;
constexpr uint32_t kEchoEffect = kSysTextBase + 0x00;   // the aux A callback
constexpr uint32_t kMusicTick = kSysTextBase + 0x40;    // the audio frame callback
constexpr uint32_t kLoaderMain = kSysTextBase + 0x80;   // the loader thread's entry

constexpr uint32_t kSysData = 0x81000000;
constexpr uint32_t kConsoleLine = kSysData + 0x0000;     // 0x100: texts these parts print, then their length
constexpr uint32_t kConsoleLength = kSysData + 0x00FC;
constexpr uint32_t kMainFileName = kSysData + 0x0100;    // 32 bytes: a file name the main thread looks up
constexpr uint32_t kLoaderFileName = kSysData + 0x0120;  // 32 bytes: the same for the loader thread
constexpr uint32_t kLoaderThread = kSysData + 0x0400;    // the loader's OS thread record
constexpr uint32_t kLoaderQueue = kSysData + 0x0800;     // its message queue
constexpr uint32_t kLoaderMessages = kSysData + 0x0840;  // 4 messages
constexpr uint32_t kLoaderState = kSysData + 0x0880;     // see area_loader.cpp
constexpr uint32_t kLoaderBuffer = kSysData + 0x0A00;    // 32-byte aligned, for the drive: one area file
constexpr uint32_t kLoaderBufferSize = 0x100;
constexpr uint32_t kSaveBuffer = kSysData + 0x1000;      // 32-byte aligned, one card page
constexpr uint32_t kRumbleFrames = kSysData + 0x1100;    // frames of rumble left
constexpr uint32_t kMusicState = kSysData + 0x1200;      // see game_audio.cpp
constexpr uint32_t kTuneBuffer = kSysData + 0x2000;      // tune.bin, 32-byte aligned
constexpr uint32_t kTuneBufferSize = 0x2000;
constexpr uint32_t kEchoLine = kSysData + 0x4000;        // the echo's delay line
constexpr uint32_t kEchoLineSize = 0xC000;
constexpr uint32_t kSoundBank = kSysData + 0x10000;      // sounds.bin, 32-byte aligned
constexpr uint32_t kSoundBankSize = 0x80000;
constexpr uint32_t kLoaderStackTop = 0x81600000;

// ARAM: where the sound bank's bytes are copied.
constexpr uint32_t kAramSoundBank = 0x20000;

}  // namespace sample

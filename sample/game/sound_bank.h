// The sample disc's sounds and tune, as the disc tool writes them and the
// game reads them. All fields big-endian.
//
// sounds.bin: magic kSoundBankMagic, u32 count, u32 offset of each sound from
// the start of the file (32-byte aligned); each sound is an ADPCM header
// (sample/toolkit/adpcm_header.h) followed by its frames.
//
// tune.bin: a header, then events sorted by step.
//   0x00 magic kTuneMagic   0x04 u16 audio frames per step (a 16th note)
//   0x06 u16 loop start step   0x08 u16 loop end step (the tune repeats the
//   steps from start to end - 1 after playing its intro)   0x0A u16 event count
//   0x10 events of kTuneEventSize bytes: u16 step, u8 track, u8 note (MIDI note
//   number; for drums a Drum), u8 length in steps, u8 velocity (0-127), u16 zero.
#pragma once

#include <cstdint>

namespace sample {

constexpr uint32_t kSoundBankMagic = 0x4B534E44;  // "KSND"
constexpr uint32_t kTuneMagic = 0x4B54554E;       // "KTUN"

enum SoundId : uint32_t {
    kSoundBass, kSoundLead, kSoundPad, kSoundKick, kSoundSnare, kSoundHat,
    kSoundSfxStart, kSoundSfxJump, kSoundSfxCollect, kSoundSfxSave, kSoundCount,
};

// The pitch each looping instrument's sound holds at 32 kHz.
constexpr double kBassSoundHz = 125.0;
constexpr double kLeadSoundHz = 500.0;
constexpr double kPadSoundHz = 250.0;

enum Track : uint8_t { kTrackBass, kTrackLead, kTrackPad, kTrackDrums, kTrackCount };
enum Drum : uint8_t { kDrumKick, kDrumSnare, kDrumHat };

namespace tune_file {
constexpr uint32_t kMagic = 0x00;
constexpr uint32_t kFramesPerStep = 0x04;
constexpr uint32_t kLoopStart = 0x06;
constexpr uint32_t kLoopEnd = 0x08;
constexpr uint32_t kEventCount = 0x0A;
constexpr uint32_t kEvents = 0x10;
constexpr uint32_t kEventSize = 8;
constexpr uint32_t kEventStep = 0, kEventTrack = 2, kEventNote = 3, kEventLength = 4, kEventVelocity = 5;
}  // namespace tune_file

// The tune's first note: the bass alone plays it for the first bar.
constexpr uint8_t kTuneFirstNote = 45;  // A2, 110 Hz

}  // namespace sample

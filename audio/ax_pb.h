// The AX program's vocabulary: the GameCube parameter block (PB), one voice's
// record in guest memory in 16-bit big-endian words, and the commands of the
// GameCube's command lists. Every part of the mixer names them here.
#pragma once

#include <cstdint>

namespace pbw {

// Word                                  index  words  meaning
constexpr int kNext = 0;               //  0     2    the next PB's address (0: the last voice)
constexpr int kSrcType = 4;            //  4     1    resampler: 0 polyphase, 1 linear, kSrcTypeNone and up: none
constexpr int kSrcCoefTable = 5;       //  5     1    which polyphase table (low two bits)
constexpr int kMixerControl = 6;       //  6     1    which buses get the voice, and which volumes ramp
constexpr int kRunning = 7;            //  7     1    1: the voice plays
constexpr int kStream = 8;             //  8     1    a stream: counts its loops
constexpr int kMainLeftVolume = 9;     //  9     2    volume, delta (the bus routes follow to word 26)
constexpr int kMainRightVolume = 11;   // 11     2    volume, delta
constexpr int kUpdateCounts = 34;      // 34     5    parameter updates per sub-frame
constexpr int kUpdateList = 39;        // 39     2    address of the updates
constexpr int kEnvelope = 50;          // 50     1    volume envelope
constexpr int kEnvelopeDelta = 51;     // 51     1
constexpr int kLoopFlag = 55;          // 55     1
constexpr int kFormat = 56;            // 56     1    sample format: ADPCM, PCM8, PCM16
constexpr int kLoopAddr = 57;          // 57     2
constexpr int kEndAddr = 59;           // 59     2
constexpr int kCurAddr = 61;           // 61     2
constexpr int kAdpcmCoefs = 63;        // 63    16
constexpr int kGain = 79;              // 79     1
constexpr int kPredScale = 80;         // 80     1
constexpr int kYn1 = 81;               // 81     1
constexpr int kYn2 = 82;               // 82     1
constexpr int kSrcRatio = 83;          // 83     2    16.16 resampling ratio
constexpr int kSrcFraction = 85;       // 85     1    position between input samples
constexpr int kSrcHistory = 86;        // 86     4    the last four input samples
constexpr int kLoopPredScale = 90;     // 90     1
constexpr int kLoopYn1 = 91;           // 91     1
constexpr int kLoopYn2 = 92;           // 92     1
constexpr int kFilterOn = 93;          // 93     1    one-pole low-pass filter
constexpr int kFilterHistory = 94;     // 94     1
constexpr int kFilterInput = 95;       // 95     1
constexpr int kFilterFeedback = 96;    // 96     1
constexpr int kStreamLoops = 97;       // 97     1
constexpr int kWords = 98;

constexpr int kSrcTypeNone = 2;  // this resampler type and above copy samples one to one

}  // namespace pbw

// GameCube command-list commands; the word after each is its first parameter.
enum AxGcCommand : uint16_t {
    kAxGcSetup = 0x00,         // the bus buffers' record
    kAxGcAddScaled = 0x01,     // adds nine blocks into the buses, scaled by three volumes
    kAxGcPbList = 0x02,        // the first PB's address
    kAxGcMixVoices = 0x03,     // mixes every voice of the PB list
    kAxGcAuxA = 0x04,          // aux A out to the game, its effect's return into main
    kAxGcAuxB = 0x05,          // the same for aux B
    kAxGcStoreMain = 0x06,     // main left, right and surround out
    kAxGcLoadMain = 0x07,      // main left and right from one block, surround cleared
    kAxGcUnused08 = 0x08,
    kAxGcAddMain = 0x09,       // adds three blocks into main
    kAxGcJump = 0x0D,          // the list continues at the address
    kAxGcOutput = 0x0E,        // the final mix: surround and stereo buffers
    kAxGcEnd = 0x0F,           // the frame's list is over
    kAxGcAuxBStereo = 0x10,    // aux B left and right out, their return into aux B and main
    kAxGcLoadMainNegated = 0x11,  // as kAxGcLoadMain with the left block negated
    kAxGcCompressor = 0x12,    // threshold, hold time, gain table
    kAxGcStoreAuxMix = 0x13,   // aux A and aux B surround out, four blocks into main and aux B
};

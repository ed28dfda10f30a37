// The DSP block's registers (16-bit, by even offset in its block: the
// mailboxes, the DSP's control, ARAM DMA, audio DMA) and the audio
// interface's, named once for the models and the guest toolkit's drivers.
#pragma once

#include <cstdint>

namespace dspreg {
// Register                                      offset  meaning
constexpr uint32_t kMailFromCpuHigh = 0x00;      // to the DSP; the low half's write sends it
constexpr uint32_t kMailFromCpuLow = 0x02;
constexpr uint32_t kMailToCpuHigh = 0x04;        // from the DSP; bit 15 while a mail waits
constexpr uint32_t kMailToCpuLow = 0x06;         // reading it takes the mail
constexpr uint32_t kControl = 0x0A;              // bits below
constexpr uint32_t kAramInfo = 0x16;
constexpr uint32_t kAramDmaFirst = 0x20;         // 0x20-0x2F: the ARAM DMA registers
constexpr uint32_t kAramMainHigh = 0x20;         // main memory, physical
constexpr uint32_t kAramMainLow = 0x22;
constexpr uint32_t kAramAddressHigh = 0x24;
constexpr uint32_t kAramAddressLow = 0x26;
constexpr uint32_t kAramCountHigh = 0x28;        // bit 15: ARAM to main memory
constexpr uint32_t kAramCountLow = 0x2A;         // writing it starts the DMA
constexpr uint32_t kAramDmaLast = 0x2F;
constexpr uint32_t kAudioDmaAddressHigh = 0x30;  // main memory, physical
constexpr uint32_t kAudioDmaAddressLow = 0x32;
constexpr uint32_t kAudioDmaControl = 0x36;      // start bit and length below
constexpr uint32_t kAudioDmaBlocksLeft = 0x3A;

// Mail bits.
constexpr uint16_t kMailWaiting = 0x8000;        // of kMailToCpuHigh
// ARAM count bits.
constexpr uint16_t kAramToMain = 0x8000;         // of kAramCountHigh

// Control bits.
constexpr uint16_t kReset = 0x0001;
constexpr uint16_t kHalt = 0x0004;
constexpr uint16_t kAudioDmaInt = 0x0008;        // the three interrupts clear when written as 1
constexpr uint16_t kAudioDmaMask = 0x0010;
constexpr uint16_t kAramInt = 0x0020;
constexpr uint16_t kAramMask = 0x0040;
constexpr uint16_t kDspInt = 0x0080;
constexpr uint16_t kDspMask = 0x0100;
constexpr uint16_t kAramBusy = 0x0200;
constexpr uint16_t kInitRunning = 0x0400;
constexpr uint16_t kInitSelect = 0x0800;         // set: the DSP stays on its boot ROM
constexpr uint16_t kAckBits = kAudioDmaInt | kAramInt | kDspInt;
constexpr uint16_t kMaskBits = kAudioDmaMask | kAramMask | kDspMask;
constexpr uint16_t kWrittenBits = 0xFD54;        // bits that take the written value

// Audio DMA control bits.
constexpr uint16_t kAudioDmaStart = 0x8000;
constexpr uint16_t kAudioDmaLength = 0x7FFF;     // in 32-byte units
}  // namespace dspreg

namespace aireg {
// Register                          offset  meaning (32-bit)
constexpr uint32_t kControl = 0x00;  // bits below
constexpr uint32_t kSamples = 0x08;  // samples played since the count was reset
// Control bits.
constexpr uint32_t kPlay = 0x01;
constexpr uint32_t kResetCount = 0x20;
constexpr uint32_t kNotStored = 0x28;  // interrupt acknowledge and the reset strobe
constexpr uint32_t kDma32kHz = 0x40;   // set: audio DMA at 32 kHz, else 48 kHz
}  // namespace aireg

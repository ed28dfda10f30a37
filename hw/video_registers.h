// The video interface's registers (16-bit, by even offset in its block):
// named once for the model and the guest toolkit's retrace driver.
#pragma once

#include <cstdint>

namespace vireg {
// Register                                offset  meaning
constexpr uint32_t kTiming = 0x00;         // EQU bits 0-3, ACV bits 4-13
constexpr uint32_t kDisplayConfig = 0x02;  // bit 1 reset, bit 2 non-interlaced
constexpr uint32_t kHalfLineWidth = 0x06;
constexpr uint32_t kBlanking[] = {0x0C, 0x0E, 0x10, 0x12};
constexpr uint32_t kTopXfbHigh = 0x1C;
constexpr uint32_t kTopXfbLow = 0x1E;
constexpr uint32_t kVerticalBeam = 0x2C;   // computed on read
constexpr uint32_t kHorizontalBeam = 0x2E; // computed on read
constexpr uint32_t kDisplayInterrupts[] = {0x30, 0x34, 0x38, 0x3C};  // high halves; low halves at + 2
constexpr uint32_t kStride = 0x48;
constexpr uint32_t kClockSelect = 0x6C;
constexpr uint32_t kReadsZero = 0x6E;
constexpr uint32_t kRegisterCount = 64;    // 16-bit entries at offsets 0x00-0x7E

// A display interrupt's high half.
constexpr uint16_t kIrqStatus = 0x8000;    // acknowledged by writing 0
constexpr uint16_t kIrqEnable = 0x1000;
}  // namespace vireg

// The serial interface's registers, by offset in its block: named once for
// the pads' model and the guest toolkit's pad driver.
#pragma once

#include <cstdint>

namespace sireg {
// Register                               offset  meaning (all 32-bit)
constexpr uint32_t kChannelOut = 0x00;    // per channel: the output word (command, motor bits)
constexpr uint32_t kChannelInHigh = 0x04; // per channel: report, high word (reading acknowledges it)
constexpr uint32_t kChannelInLow = 0x08;  // per channel: report, low word
constexpr uint32_t kChannelStride = 0x0C; // channel c's words at c x 12
constexpr uint32_t kChannelWords = 0x30;  // 4 channels of 12 bytes
constexpr uint32_t kPoll = 0x30;          // automatic polling at each retrace
constexpr uint32_t kControl = 0x34;       // communication control and status
constexpr uint32_t kStatus = 0x38;        // per channel byte: new data, errors
constexpr uint32_t kBuffer = 0x80;        // I/O buffer
constexpr uint32_t kBufferSize = 128;

// A channel's output word: the command its pad is polled with (bits 16-23),
// the analog mode (bits 8-15) and the motor control (bits 0-1).
constexpr uint32_t kOutPollCommand = 0x40u << 16;
constexpr uint32_t kOutAnalogModeShift = 8;
constexpr uint32_t kOutMotor = 0x3;
constexpr uint32_t kOutMotorOn = 0x1;  // any other value stops it

// Poll register: channel c polled at each retrace.
constexpr uint32_t kPollChannel0 = 0x80;  // channel c: kPollChannel0 >> c
constexpr uint32_t kPollChannels = 0xF0;

// Control register bits.
constexpr uint32_t kTransferDone = 0x80000000;
constexpr uint32_t kTransferMask = 0x40000000;
constexpr uint32_t kCommError = 0x20000000;
constexpr uint32_t kReadStatus = 0x10000000;
constexpr uint32_t kReadStatusMask = 0x08000000;
constexpr uint32_t kStart = 0x00000001;

// Status register bits of channel 0; channel c is shifted right by 8c.
constexpr uint32_t kNewData = 0x20000000;
constexpr uint32_t kNoResponse = 0x08000000;
constexpr uint32_t kAnyNewData = 0x20202020;
}  // namespace sireg

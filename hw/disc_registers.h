// The disc interface's registers (GameCube mode), by offset in its block:
// named once for the drive's model and the guest toolkit's driver.
#pragma once

#include <cstdint>

namespace direg {
// Register                              offset  meaning (all 32-bit)
constexpr uint32_t kStatus = 0x00;       // interrupt masks and causes
constexpr uint32_t kCover = 0x04;        // cover state and its interrupt
constexpr uint32_t kCommand0 = 0x08;     // command byte in bits 24-31
constexpr uint32_t kCommand1 = 0x0C;     // read: disc offset / 4
constexpr uint32_t kCommand2 = 0x10;     // read: length
constexpr uint32_t kDmaAddress = 0x14;   // main memory, physical
constexpr uint32_t kDmaLength = 0x18;
constexpr uint32_t kControl = 0x1C;
constexpr uint32_t kImmediate = 0x20;
constexpr uint32_t kConfig = 0x24;
constexpr uint32_t kModelled = 0x28;     // 0x28-0x3F hold nothing

// Status bits: the masks and the break request take the written value,
// pending interrupts are acknowledged by writing 1.
constexpr uint32_t kTransferMask = 0x08;
constexpr uint32_t kTransferComplete = 0x10;
constexpr uint32_t kStatusWritten = 0x2B;
constexpr uint32_t kStatusPending = 0x54;
constexpr uint32_t kStatusMasks = 0x2A;  // the three interrupt masks

// Control bits.
constexpr uint32_t kStart = 0x01;

// Command bytes (kCommand0 bits 24-31).
constexpr uint8_t kCommandRead = 0xA8;
constexpr uint8_t kCommandInquiry = 0x12;
}  // namespace direg

// What the memory card's flash chip understands on the external bus: the
// command bytes, the status byte and the chip's geometry, named once for
// the card's model and the guest toolkit's card driver.
#pragma once

#include <cstdint>

namespace cardcmd {
// Command byte (the first byte after chip select)  bytes that follow
constexpr uint8_t kIdentify = 0x00;       // the size in megabits at byte 5
constexpr uint8_t kRead = 0x52;           // four address bytes, four dummy bytes, then the data
constexpr uint8_t kEraseSector = 0xF1;    // three address bytes (sector), deselect starts it
constexpr uint8_t kProgramPage = 0xF2;    // four address bytes and up to a page, deselect starts it
constexpr uint8_t kEraseCard = 0xF4;      // three bytes, deselect starts it
constexpr uint8_t kInterruptEnable = 0x81;  // one byte: non-zero enables
constexpr uint8_t kReadStatus = 0x83;     // the status byte
constexpr uint8_t kChipId = 0x85;
constexpr uint8_t kClearStatus = 0x89;

// A command and the first three of its address bytes as one word, first
// byte in bits 24-31: bits 17-23, 9-16 and 7-8 of the card offset. The
// fourth address byte, bits 0-6, follows on its own.
inline uint32_t address_bytes(uint8_t command, uint32_t offset) {
    return uint32_t{command} << 24 | ((offset >> 17) & 0x7F) << 16 | ((offset >> 9) & 0xFF) << 8 | ((offset >> 7) & 3);
}

// Status byte.
constexpr uint8_t kReady = 0x01;
constexpr uint8_t kProgramError = 0x08;
constexpr uint8_t kEraseError = 0x10;
constexpr uint8_t kBusy = 0x80;

// Geometry.
constexpr uint32_t kPageSize = 128;      // a program's unit
constexpr uint32_t kSectorSize = 8192;   // an erase's unit
}  // namespace cardcmd

// The external bus's registers, by offset in its block: three channels of
// five 32-bit registers each, named once for the bus's model and the guest
// toolkit's memory-card driver.
#pragma once

#include <cstdint>

namespace exireg {
// Register of a channel                   offset in the channel  meaning
constexpr uint32_t kStatus = 0x00;         // device selects, interrupt masks and causes
constexpr uint32_t kDmaAddress = 0x04;     // main memory, physical, 32-byte aligned
constexpr uint32_t kDmaLength = 0x08;      // bytes, a multiple of 32
constexpr uint32_t kControl = 0x0C;        // starts a transfer
constexpr uint32_t kData = 0x10;           // immediate transfers: up to four bytes, first in bits 24-31
constexpr uint32_t kChannelStride = 0x14;  // channel c's registers at c x 20
constexpr int kChannels = 3;
constexpr uint32_t kModelled = kChannels * kChannelStride;  // 0x3C-0x3F: plain storage

// Status bits.
constexpr uint32_t kDeviceInterrupt = 1u << 1;
constexpr uint32_t kTransferComplete = 1u << 3;
constexpr uint32_t kSelectDevice0 = 1u << 7;  // chip select of device c: kSelectDevice0 << c
constexpr uint32_t kSelectDevice1 = 1u << 8;
constexpr uint32_t kInsertion = 1u << 11;
constexpr uint32_t kDevicePresent = 1u << 12;
constexpr uint32_t kAcknowledged = kDeviceInterrupt | kTransferComplete | kInsertion;  // cleared by writing 1

// Control bits: start (clears when the transfer is done), DMA or immediate,
// the direction and an immediate transfer's length.
constexpr uint32_t kStart = 1u << 0;
constexpr uint32_t kDma = 1u << 1;
constexpr uint32_t kDirectionShift = 2;  // 2 bits: 0 read, 1 write
constexpr uint32_t kDirectionRead = 0, kDirectionWrite = 1;
constexpr uint32_t kLengthShift = 4;     // 2 bits: bytes - 1
}  // namespace exireg

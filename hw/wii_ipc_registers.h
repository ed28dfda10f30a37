// The Wii's IPC and GPIO page (0xCD000000), by offset: named once for the
// bus's row, the IOS side that answers the IPC registers and the guest
// toolkit's driver.
#pragma once

#include <cstdint>

namespace ipcreg {
// Register                           offset  meaning (all 32-bit)
constexpr uint32_t kPpcMsg = 0x00;    // processor-to-IOS message: a request's physical address
constexpr uint32_t kPpcCtrl = 0x04;   // control word
constexpr uint32_t kArmMsg = 0x08;    // IOS-to-processor message: a completed request
constexpr uint32_t kIpcLast = 0x0C;   // the IPC registers end here
constexpr uint32_t kIrqFlags = 0x30;  // Hollywood interrupt flags
constexpr uint32_t kIrqMask = 0x34;   // Hollywood interrupt mask
constexpr uint32_t kGpioOut = 0xC0;   // GPIO outputs the processor drives
constexpr uint32_t kGpioIn = 0xC8;    // GPIO inputs

// Control word bits.
constexpr uint32_t kCtrlX1 = 0x01;   // execute the request in the message register
constexpr uint32_t kCtrlY2 = 0x02;   // request acknowledged (write 1 to clear)
constexpr uint32_t kCtrlY1 = 0x04;   // reply ready (write 1 to clear)
constexpr uint32_t kCtrlX2 = 0x08;   // relaunch
constexpr uint32_t kCtrlIY1 = 0x10;  // interrupt on Y1
constexpr uint32_t kCtrlIY2 = 0x20;  // interrupt on Y2

// The one Hollywood interrupt the IPC side raises.
constexpr uint32_t kIrqIpc = 0x40000000;

// GPIO bits.
constexpr uint32_t kGpioEject = 0x4000;  // the disc slot's eject line
}  // namespace ipcreg

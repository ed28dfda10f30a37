// The console's vocabulary of the IOS inter-processor interface: the
// Hollywood registers the processor reaches it through, the request block in
// guest memory and the results IOS answers with.
#pragma once

#include <cstdint>

namespace ios {

// Hollywood register offsets within the 0xCD000000 page.
constexpr uint32_t kRegPpcMsg = 0x00;    // processor-to-IOS message: a request's physical address
constexpr uint32_t kRegPpcCtrl = 0x04;   // control word
constexpr uint32_t kRegArmMsg = 0x08;    // IOS-to-processor message: a completed request
constexpr uint32_t kRegIpcLast = 0x0C;   // the IPC registers end here
constexpr uint32_t kRegIrqFlags = 0x30;  // Hollywood interrupt flags
constexpr uint32_t kRegIrqMask = 0x34;   // Hollywood interrupt mask

// Control word bits.
constexpr uint32_t kCtrlX1 = 0x01;   // execute the request in the message register
constexpr uint32_t kCtrlY2 = 0x02;   // request acknowledged (write 1 to clear)
constexpr uint32_t kCtrlY1 = 0x04;   // reply ready (write 1 to clear)
constexpr uint32_t kCtrlX2 = 0x08;   // relaunch
constexpr uint32_t kCtrlIY1 = 0x10;  // interrupt on Y1
constexpr uint32_t kCtrlIY2 = 0x20;  // interrupt on Y2

// The one Hollywood interrupt this side raises.
constexpr uint32_t kIrqIpc = 0x40000000;

// Request block: 32 bytes of big-endian words.
constexpr uint32_t kRequestSize = 0x20;
constexpr uint32_t kReqCommand = 0x00;
constexpr uint32_t kReqResult = 0x04;
constexpr uint32_t kReqFd = 0x08;
constexpr uint32_t kReqArg0 = 0x0C;  // arguments 0 to 4 follow, a word apart

// ioctlv vector: { address, length }, 8 bytes.
constexpr uint32_t kVecSize = 8;

enum Command : uint32_t {
    kOpen = 1,
    kClose = 2,
    kRead = 3,
    kWrite = 4,
    kSeek = 5,
    kIoctl = 6,
    kIoctlv = 7,
    kReplied = 8,  // what the command word becomes once answered
};

// Results of the dispatcher and the plain devices.
constexpr int32_t kOk = 0;
constexpr int32_t kInvalid = -4;      // bad descriptor, command or request
constexpr int32_t kTableFull = -5;    // no free descriptor
constexpr int32_t kNoDevice = -6;     // no device at the path
constexpr int32_t kNoReplyYet = INT32_MIN;  // the device answers later through ios_reply

constexpr int kMaxFds = 32;
constexpr uint32_t kMaxPath = 64;     // bytes of a guest path the devices read

// Physical addresses become virtual through bit 31.
constexpr uint32_t kVirtual = 0x80000000;
inline uint32_t virtual_address(uint32_t physical) { return physical ? physical | kVirtual : 0; }

}  // namespace ios

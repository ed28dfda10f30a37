// The console's vocabulary of the IOS inter-processor interface: the request
// block in guest memory and the results IOS answers with (the registers the
// processor reaches it through are hw/wii_ipc_registers.h).
#pragma once

#include <cstdint>

namespace ios {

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

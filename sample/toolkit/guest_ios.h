// A guest driver for the Wii's IOS, written as translated guest code is: a
// request block handed over through the IPC registers, the acknowledgement
// taken, then the reply waited for while idling. The driver polls the
// control register; the IPC interrupt it leaves masked at the processor.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "hw/registers.h"
#include "hw/wii_ipc_registers.h"
#include "runtime/ppc_interface.h"
#include "wii/ios_registers.h"

namespace guest::ios {

// Hollywood registers, through the addresses games use.
constexpr uint32_t kPpcMsg = kWiiIpcBase + ::ipcreg::kPpcMsg;
constexpr uint32_t kPpcCtrl = kWiiIpcBase + ::ipcreg::kPpcCtrl;
constexpr uint32_t kArmMsg = kWiiIpcBase + ::ipcreg::kArmMsg;
constexpr uint32_t kIrqFlags = kWiiIpcBase + ::ipcreg::kIrqFlags;
constexpr uint32_t kIrqMask = kWiiIpcBase + ::ipcreg::kIrqMask;

// Control word bits, the IPC interrupt and the request commands, as IOS
// names them.
constexpr uint32_t kX1 = ::ipcreg::kCtrlX1, kY2 = ::ipcreg::kCtrlY2, kY1 = ::ipcreg::kCtrlY1, kIY1 = ::ipcreg::kCtrlIY1,
                   kIY2 = ::ipcreg::kCtrlIY2;
constexpr uint32_t kIpcIrq = ::ipcreg::kIrqIpc;
using ::ios::Command;
using ::ios::kClose;
using ::ios::kIoctl;
using ::ios::kIoctlv;
using ::ios::kOpen;
using ::ios::kRead;
using ::ios::kSeek;
using ::ios::kWrite;

constexpr uint32_t physical(uint32_t address) { return address & 0x3FFFFFFF; }

// Writes a request block at `block` (32-byte aligned): the command, the
// descriptor and up to five arguments.
void write_request(uint32_t block, uint32_t command, uint32_t fd, std::initializer_list<uint32_t> args);

// Hands the block at `block` to IOS and takes the acknowledgement; the reply
// comes later (wait_reply).
void send(uint32_t block);

// Idles until a reply is ready; takes it and returns the request address it
// names (physical).
uint32_t wait_reply(PPCContext& ctx);

// A whole request: send, wait, and the result word of the block.
int32_t call(PPCContext& ctx, uint32_t block, uint32_t command, uint32_t fd, std::initializer_list<uint32_t> args);

// The usual requests; buffers are guest addresses (made physical here).
int32_t open(PPCContext& ctx, uint32_t block, uint32_t path, uint32_t mode);
int32_t close(PPCContext& ctx, uint32_t block, uint32_t fd);
int32_t read(PPCContext& ctx, uint32_t block, uint32_t fd, uint32_t buffer, uint32_t length);
int32_t write(PPCContext& ctx, uint32_t block, uint32_t fd, uint32_t buffer, uint32_t length);
int32_t seek(PPCContext& ctx, uint32_t block, uint32_t fd, int32_t offset, uint32_t whence);
int32_t ioctl(PPCContext& ctx, uint32_t block, uint32_t fd, uint32_t command, uint32_t in, uint32_t in_length,
              uint32_t out, uint32_t out_length);

struct Vector {
    uint32_t address;  // guest address, 0 for none
    uint32_t length;
};

// Writes the vectors (inputs first) at `array` and runs the ioctlv.
int32_t ioctlv(PPCContext& ctx, uint32_t block, uint32_t fd, uint32_t command, uint32_t array,
               std::initializer_list<Vector> in, std::initializer_list<Vector> out);

// Writes the NUL-terminated text at `address`.
void put_string(uint32_t address, const char* text);

}  // namespace guest::ios

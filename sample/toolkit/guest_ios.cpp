/*
 * Sends requests to IOS from guest code and waits for their replies. Each request is a 32-byte
 * block in guest memory: write_request fills it, send passes its physical address through the IPC
 * registers, wait_reply idles until an answer is posted, and call ties the three together and
 * returns the block's result word. The named requests only arrange arguments for call, turning
 * buffer addresses into physical ones.
 */
#include "sample/toolkit/guest_ios.h"

#include "sample/toolkit/calls.h"
#include "sample/toolkit/guest_memory.h"

namespace guest::ios {

namespace {

// Goes along with each write to kPpcCtrl here, because a store replaces the whole word and a flag
// written alone would drop the enables.
constexpr uint32_t kEnables = kIY1 | kIY2;

}  // namespace

void write_request(uint32_t block, uint32_t command, uint32_t fd, std::initializer_list<uint32_t> args) {
    // Clears all 32 bytes, so the result word at +4 and the arguments not given read 0 in a reused
    // block.
    for (uint32_t i = 0; i < 0x20; i += 4) w32(block + i, 0);
    w32(block, command);
    w32(block + 8, fd);
    // Arguments run from 0x0C to the block's end, room for five words: ioctl's fifth lands at
    // 0x1C.
    uint32_t at = block + 0x0C;
    for (uint32_t a : args) {
        w32(at, a);
        at += 4;
    }
}

void send(uint32_t block) {
    w32(kPpcMsg, physical(block));
    w32(kPpcCtrl, kX1 | kEnables);
    while (!(r32(kPpcCtrl) & kY2)) {
    }
    w32(kPpcCtrl, kY2 | kEnables);
    w32(kIrqFlags, kIpcIrq);
}

uint32_t wait_reply(PPCContext& ctx) {
    while (!(r32(kPpcCtrl) & kY1)) ppc_idle(ctx);
    const uint32_t request = r32(kArmMsg);
    w32(kPpcCtrl, kY1 | kEnables);
    w32(kIrqFlags, kIpcIrq);
    return request;
}

int32_t call(PPCContext& ctx, uint32_t block, uint32_t command, uint32_t fd, std::initializer_list<uint32_t> args) {
    write_request(block, command, fd, args);
    send(block);
    // Replies name their request by physical address, so a block at 0x80001000 is matched as
    // 0x00001000. A reply to another request is taken and dropped here, so collect those before
    // using call.
    while (wait_reply(ctx) != physical(block)) {
    }
    return static_cast<int32_t>(r32(block + 4));
}

int32_t open(PPCContext& ctx, uint32_t block, uint32_t path, uint32_t mode) {
    return call(ctx, block, kOpen, 0, {physical(path), mode});
}

int32_t close(PPCContext& ctx, uint32_t block, uint32_t fd) { return call(ctx, block, kClose, fd, {}); }

int32_t read(PPCContext& ctx, uint32_t block, uint32_t fd, uint32_t buffer, uint32_t length) {
    return call(ctx, block, kRead, fd, {physical(buffer), length});
}

int32_t write(PPCContext& ctx, uint32_t block, uint32_t fd, uint32_t buffer, uint32_t length) {
    return call(ctx, block, kWrite, fd, {physical(buffer), length});
}

int32_t seek(PPCContext& ctx, uint32_t block, uint32_t fd, int32_t offset, uint32_t whence) {
    return call(ctx, block, kSeek, fd, {static_cast<uint32_t>(offset), whence});
}

int32_t ioctl(PPCContext& ctx, uint32_t block, uint32_t fd, uint32_t command, uint32_t in, uint32_t in_length,
              uint32_t out, uint32_t out_length) {
    return call(ctx, block, kIoctl, fd, {command, physical(in), in_length, physical(out), out_length});
}

int32_t ioctlv(PPCContext& ctx, uint32_t block, uint32_t fd, uint32_t command, uint32_t array,
               std::initializer_list<Vector> in, std::initializer_list<Vector> out) {
    // Each vector takes 8 bytes, so two inputs and one output need 24 at `array`. An address of 0
    // stays 0 when made physical.
    uint32_t at = array;
    for (std::initializer_list<Vector> list : {in, out}) {
        for (const Vector& v : list) {
            w32(at, physical(v.address));
            w32(at + 4, v.length);
            at += 8;
        }
    }
    return call(ctx, block, kIoctlv, fd,
                {command, static_cast<uint32_t>(in.size()), static_cast<uint32_t>(out.size()), physical(array)});
}

void put_string(uint32_t address, const char* text) {
    do w8(address++, static_cast<uint8_t>(*text));
    while (*text++);
}

}  // namespace guest::ios

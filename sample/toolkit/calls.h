// Calls, stack frames and interrupt polls as a translator emits them.
#pragma once

#include <cstdint>

#include "runtime/ppc_interface.h"
#include "sample/toolkit/guest_memory.h"

namespace guest {

// A guest stack frame: the prologue stores the back chain and saves the link
// register in the caller's frame; the epilogue undoes both. Frames are what
// the host's backtraces walk.
class Frame {
public:
    Frame(PPCContext& ctx, uint32_t size) : ctx_(ctx), caller_sp_(ctx.r[1]) {
        w32(caller_sp_ + 4, ctx.lr);  // stw r0, 4(r1) after mflr r0
        const uint32_t sp = caller_sp_ - size;
        w32(sp, caller_sp_);          // stwu r1, -size(r1)
        ctx.r[1] = sp;
    }
    ~Frame() {
        ctx_.lr = r32(caller_sp_ + 4);
        ctx_.r[1] = caller_sp_;
    }
    Frame(const Frame&) = delete;
    Frame& operator=(const Frame&) = delete;

private:
    PPCContext& ctx_;
    uint32_t caller_sp_;
};

// bl: `return_address` is the guest address after the call instruction.
inline void call(PPCContext& ctx, PPCFunc fn, uint32_t return_address) {
    ctx.lr = return_address;
    fn(ctx);
}

// bctrl / blrl: a call whose target is known only at run time.
inline void call_indirect(PPCContext& ctx, uint32_t target, uint32_t return_address) {
    ctx.lr = return_address;
    ppc_call_indirect(ctx, target);
}

// The check a translator places at loop back-edges and after calls.
inline void poll(PPCContext& ctx) {
    if (interrupt_requested()) ppc_poll(ctx);
}

}  // namespace guest

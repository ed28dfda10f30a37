#include "runtime/interrupts.h"

#include <atomic>

#include "runtime/console_devices.h"
#include "runtime/guest_memory.h"
#include "runtime/guest_threads.h"
#include "runtime/os_layout.h"
#include "runtime/ppc_interface.h"
#include "runtime/thread_state.h"
#include "runtime/time_base.h"

namespace {

using namespace os_layout;

std::atomic_ref<uint32_t> pending() { return std::atomic_ref<uint32_t>(g_ppc_pending); }

// The exception to deliver now, or 0.
uint32_t choose_exception() {
    if (g_devices.external_pending()) return kExternalInterrupt;
    // Most polls find the decrementer idle: look before taking the lock.
    if (!std::atomic_ref<uint8_t>(g_dec_armed).load(std::memory_order_relaxed)) return 0;
    std::lock_guard lock(g_clock_mx);
    if (g_dec_armed && os_tb_now() >= g_dec_deadline) {
        std::atomic_ref<uint8_t>(g_dec_armed).store(0, std::memory_order_relaxed);
        return kDecrementerInterrupt;
    }
    return 0;
}

uint32_t pack_cr(const PPCContext& ctx) {
    uint32_t cr = 0;
    for (int i = 0; i < 32; ++i) cr |= uint32_t{ctx.cr[i] & 1u} << (31 - i);
    return cr;
}

uint32_t pack_xer(const PPCContext& ctx) {
    return uint32_t{ctx.xer_so} << 31 | uint32_t{ctx.xer_ov} << 30 | uint32_t{ctx.xer_ca} << 29 |
           (ctx.xer_bc & 0x7Fu);
}

// What the console's first-level exception code stores before dispatching.
void save_interrupted(const PPCContext& ctx, uint32_t c) {
    for (int i = 3; i <= 5; ++i) guest_w32(c + kCtxGpr + 4 * i, ctx.r[i]);
    guest_w16(c + kCtxState, guest_r16(c + kCtxState) | kCtxSavedByException);
    guest_w32(c + kCtxCr, pack_cr(ctx));
    guest_w32(c + kCtxLr, ctx.lr);
    guest_w32(c + kCtxCtr, ctx.ctr);
    guest_w32(c + kCtxXer, pack_xer(ctx));
    guest_w32(c + kCtxSrr0, 0);  // no guest program counter to resume at
    guest_w32(c + kCtxSrr1, ctx.msr | kMsrRI);
}

void deliver(PPCContext& ctx, uint32_t exception) {
    // The guest main thread gets its context at its first interrupt.
    const uint32_t c = guest_r32(kCurrentContext);
    HostThread* self = t_ppc.thread;
    if (c != 0 && self && self->context_address == 0 && c == guest_r32(kCurrentThread)) adopt(c);

    save_interrupted(ctx, c);
    PPCContext handler = ctx;
    handler.r[3] = exception;
    handler.r[4] = c;
    handler.r[5] = ctx.msr | kMsrRI;
    handler.msr = ctx.msr & ~kMsrEE;
    const uint32_t entry = guest_r32(kExceptionTable + 4 * exception);

    // The watchdog and the crash report read these under g_mx.
    PPCContext* const outer = t_ppc.ctx;
    PPCContext* const outer_current = self ? self->current : nullptr;
    if (self) {
        std::lock_guard lock(g_mx);
        self->interrupt_stack.push_back(c);
        self->current = &handler;
    }
    t_ppc.ctx = &handler;
    auto restore = [&] {
        t_ppc.ctx = outer;
        if (self) {
            std::lock_guard lock(g_mx);
            self->current = outer_current;
            self->interrupt_stack.pop_back();
        }
    };
    try {
        ppc_call_indirect(handler, entry);
    } catch (const InterruptReturn& ret) {
        restore();
        if (ret.context != c) throw;  // an outer interrupt's return
        return;
    } catch (...) {
        restore();
        throw;
    }
    restore();
}

}  // namespace

void ppc_poll(PPCContext& ctx) {
    if (!(ctx.msr & kMsrEE)) return;
    if (g_graphics_handover_due) g_devices.submit_graphics();
    // Every source raises the request when it asserts, and only a poll that
    // found nothing left to deliver clears it: with the request clear there is
    // nothing to look for, and the hardware lock stays untouched.
    if (pending().load(std::memory_order_relaxed) == 0) return;
    while (ctx.msr & kMsrEE) {
        if (pending().load(std::memory_order_relaxed)) pending().store(0);
        const uint32_t exception = choose_exception();
        if (exception == 0) return;
        // Other guest threads, which may run while the handler switches, poll too.
        pending().store(1);
        deliver(ctx, exception);
    }
}

void ppc_idle(PPCContext& ctx) {
    const bool ee = ctx.msr & kMsrEE;
    if (ee) g_devices.cpu_idle();
    if (pending().load() == 0 && ee) {
        std::atomic_ref<uint8_t>(g_idle_waiting).exchange(1);
        if (pending().load() == 0) g_idle_event.wait_for_ns(1'000'000);
        std::atomic_ref<uint8_t>(g_idle_waiting).exchange(0);
    }
    if (pending().load() != 0) ppc_poll(ctx);
}

// Guest context switches as hand-overs of the running token between the host
// threads that carry the guest threads.
#include <cstring>

#include "runtime/guest_memory.h"
#include "runtime/guest_threads.h"
#include "runtime/interrupts.h"
#include "runtime/log.h"
#include "runtime/os.h"
#include "runtime/os_layout.h"
#include "runtime/thread_state.h"

namespace {

using namespace os_layout;

uint64_t guest_r64(uint32_t address) {
    return uint64_t{guest_r32(address)} << 32 | guest_r32(address + 4);
}

// The registers of a guest OS context, as a fresh thread starts with them.
void load_registers(PPCContext& ctx, uint32_t c) {
    for (int i = 0; i < 32; ++i) ctx.r[i] = guest_r32(c + kCtxGpr + 4 * i);
    for (int i = 0; i < 32; ++i) ctx.f[i] = guest_r64(c + kCtxFpr + 8 * i);
    for (int i = 0; i < 32; ++i) ctx.ps1[i] = guest_r64(c + kCtxPs1 + 8 * i);
    const uint32_t cr = guest_r32(c + kCtxCr);
    for (int i = 0; i < 32; ++i) ctx.cr[i] = (cr >> (31 - i)) & 1;
    ctx.lr = guest_r32(c + kCtxLr);
    ctx.ctr = guest_r32(c + kCtxCtr);
    const uint32_t xer = guest_r32(c + kCtxXer);
    ctx.xer_so = (xer >> 31) & 1;
    ctx.xer_ov = (xer >> 30) & 1;
    ctx.xer_ca = (xer >> 29) & 1;
    ctx.xer_bc = xer & 0x7F;
    ctx.fpscr = guest_r32(c + kCtxFpscr);
    ctx.msr = guest_r32(c + kCtxSrr1);
    for (int i = 0; i < 8; ++i) ctx.gqr[i] = guest_r32(c + kCtxGqr + 4 * i);
}

// A new carrier for a context that OSCreateThread made.
HostThread* start_fresh(uint32_t c) {
    g_mx.assert_held("start_fresh");
    auto it = g_by_ctx.find(c);
    if (it != g_by_ctx.end()) {
        // The thread record was reused: its old carrier must end.
        it->second->exit.store(1);
        it->second->wake.post();
    }
    auto* thread = new HostThread;
    thread->context_address = c;
    load_registers(thread->ctx, c);
    g_by_ctx[c] = thread;
    os_start_host_thread(thread, 0);
    return thread;
}

}  // namespace

void hle_OSLoadContext(PPCContext& ctx) {
    const uint32_t c = ctx.r[3];
    const uint16_t state = guest_r16(c + os_layout::kCtxState);
    if (state & os_layout::kCtxSavedByException)
        guest_w16(c + os_layout::kCtxState, state & ~os_layout::kCtxSavedByException);

    HostThread* self = t_ppc.thread;
    if (self && !self->interrupt_stack.empty() && self->interrupt_stack.back() == c) throw InterruptReturn{c};

    std::unique_lock lock(g_mx);
    HostThread* target;
    // A record made again is a new thread, even when its old carrier is the
    // one loading it (that carrier then ends below, in wait_for_token).
    if (g_fresh.erase(c)) {
        target = start_fresh(c);
    } else {
        if (self && self->context_address == c) return;
        auto it = g_by_ctx.find(c);
        if (it == g_by_ctx.end()) {
            lock.unlock();
            rt_die("OSLoadContext(%08X): no thread carries this context", c);
        }
        target = it->second;
    }
    g_running.store(target, std::memory_order_release);
    lock.unlock();
    target->wake.post();
    wait_for_token(self);
}

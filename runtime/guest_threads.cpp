#include "runtime/guest_threads.h"

#include "platform/host_thread_start.h"
#include "platform/thread_sampler.h"
#include "runtime/guest_memory.h"
#include "runtime/log.h"
#include "runtime/module.h"
#include "runtime/thread_state.h"

RankedPlainMutex g_mx{LockRank::kGuestThreads, "g_mx"};
std::map<uint32_t, HostThread*> g_by_ctx;
std::set<uint32_t> g_fresh;
std::atomic<HostThread*> g_running;

namespace {

constexpr size_t kGuestStackBytes = 0x4000000;  // 64 MiB reserved, committed as used

struct Launch {
    HostThread* thread;
    uint32_t start;
};

void run_guest(HostThread* self, uint32_t start) {
    wait_for_token(self);
    // Only the main thread is started at a given entry; it may have adopted
    // a context since, so its context address does not tell.
    const bool main_thread = start != 0;
    if (start == 0) start = guest_r32(self->context_address + 0x198);
    const uint32_t lr = self->ctx.lr;
    ppc_call_indirect(self->ctx, start);
    if (main_thread) rt_die("the main thread returned from %08X", start);
    // Threads made by the guest OS return into its thread-exit routine.
    ppc_call_indirect(self->ctx, lr);
    rt_die("thread %08X: OSExitThread returned", self->context_address);
}

void host_thread(void* p) {
    const Launch launch = *static_cast<Launch*>(p);
    delete static_cast<Launch*>(p);
    launch.thread->host_tid = this_thread_id();
    t_ppc.thread = launch.thread;
    t_ppc.ctx = &launch.thread->ctx;
    try {
        run_guest(launch.thread, launch.start);
    } catch (const ThreadExit&) {
        // The context was re-created for a new thread: this carrier is done.
    }
    t_ppc = {};
}

}  // namespace

void wait_for_token(HostThread* self) {
    while (g_running.load(std::memory_order_acquire) != self && !self->exit.load()) self->wake.wait();
    if (self->exit.load()) throw ThreadExit{};
}

void os_start_host_thread(HostThread* thread, uint32_t start) {
    if (!platform_start_thread(host_thread, new Launch{thread, start}, kGuestStackBytes))
        rt_die("cannot create a host thread");
}

void os_start_main(uint32_t entry) {
    auto* main_thread = new HostThread;
    // Floating point, translation and recoverable-interrupt bits; external
    // interrupts stay off until the guest OS enables them.
    main_thread->ctx.msr = 0x2032;
    {
        std::lock_guard lock(g_mx);
        g_running = main_thread;
    }
    os_start_host_thread(main_thread, entry);
}

void adopt(uint32_t address) {
    std::lock_guard lock(g_mx);
    HostThread* self = t_ppc.thread;
    if (self->context_address != 0 && self->context_address != address)
        rt_die("host thread of context %08X found running context %08X", self->context_address, address);
    self->context_address = address;
    g_by_ctx[address] = self;
}

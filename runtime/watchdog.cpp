// Reports of what every guest thread is doing, for diagnosing hangs.
#include <atomic>
#include <cstdio>
#include <thread>

#include "platform/host_thread_start.h"
#include "runtime/console_devices.h"
#include "runtime/log.h"
#include "runtime/diagnostics.h"
#include "runtime/guest_threads.h"
#include "runtime/symbols.h"
#include "runtime/time_base.h"

namespace {

// Read atomically because os_raise sets the flag without taking g_mx.
unsigned pending_now() { return std::atomic_ref<uint32_t>(g_ppc_pending).load(); }

constexpr size_t kWatchStackBytes = 8 << 20;

// The running thread's interrupt depth and current context change under g_mx
// (the interrupt path), so the report reads them holding it.
void report_threads() {
    std::lock_guard lock(g_mx);
    HostThread* running = g_running;
    // With no guest thread running the whole report is skipped, waiting threads included.
    if (!running) return;
    fprintf(stderr, "watch: thread %08X, msr %08X, pending %u, %zu interrupt(s) deep, %zu threads\n",
            running->context_address, running->current->msr, pending_now(),
            running->interrupt_stack.size(), g_by_ctx.size());
    rt_backtrace(*running->current, stderr, 16);
    {
        // Taken while g_mx is held, so code needing both locks must take them in this order. The
        // inner block releases it before the other stacks are walked. A deadline already passed
        // prints as a negative tick count.
        std::lock_guard clock(g_clock_mx);
        fprintf(stderr, "  decrementer %s, due in %lld ticks; external pending %d\n",
                g_dec_armed ? "armed" : "idle",
                static_cast<long long>(g_dec_deadline - os_tb_now()), g_devices.external_pending() ? 1 : 0);
    }
    for (const auto& [address, thread] : g_by_ctx) {
        // The running thread is printed above with a deeper trace.
        if (thread == running || thread->exit) continue;
        fprintf(stderr, "  thread %08X:\n", address);
        rt_backtrace(*thread->current, stderr, 7);
    }
}

[[noreturn]] void watch_main(void* period) {
    // The pointer carries the number of seconds itself, not an address, so nothing has to outlive
    // os_watch. Zero or less means no sleep between reports.
    const int seconds = static_cast<int>(reinterpret_cast<intptr_t>(period));
    for (;;) {
        if (seconds > 0) std::this_thread::sleep_for(std::chrono::seconds(seconds));
        report_threads();
        // Runs after report_threads has returned and released g_mx.
        g_devices.report();
    }
}

}  // namespace

// A single report on request. Unlike the periodic one it says so when nothing runs, uses the
// caller's depth for each thread, and leaves out the decrementer and device state.
void os_report_running(int depth) {
    std::lock_guard lock(g_mx);
    HostThread* running = g_running;
    if (!running) {
        fprintf(stderr, "  no guest thread running\n");
        return;
    }
    fprintf(stderr, "  thread %08X, msr %08X, pending %u, %zu interrupt(s) deep\n", running->context_address,
            running->current->msr, pending_now(), running->interrupt_stack.size());
    rt_backtrace(*running->current, stderr, depth);
    for (const auto& [address, thread] : g_by_ctx) {
        if (thread == running || thread->exit) continue;
        fprintf(stderr, "  thread %08X, %zu interrupt(s) deep:\n", address, thread->interrupt_stack.size());
        rt_backtrace(*thread->current, stderr, depth);
    }
}

// Returns once the thread is started; the loop in watch_main has no exit, so reports continue
// until the process ends.
void os_watch(int seconds) {
    // Started like the guest threads, so a fault on it is reported too.
    if (!platform_start_thread(watch_main, reinterpret_cast<void*>(intptr_t{seconds}), kWatchStackBytes))
        rt_die("cannot create a host thread");
}

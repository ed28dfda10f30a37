/*
 * Puts host functions in place of guest OS functions, all bound by os_install. Hooks find their
 * arguments in the guest registers from r3 up. Saving a context and creating a thread still run
 * the function that ppc_hook returned, with host bookkeeping around it; the others replace the
 * guest function outright.
 */
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "runtime/guest_memory.h"
#include "runtime/guest_text.h"
#include "runtime/guest_threads.h"
#include "runtime/log.h"
#include "runtime/os.h"
#include "runtime/quit.h"
#include "runtime/thread_state.h"
#include "runtime/time_base.h"

namespace {

PPCFunc orig_save_context;
PPCFunc orig_create_thread;

}  // namespace

void hle_OSSaveContext(PPCContext& ctx) {
    const HostThread* self = t_ppc.thread;
    if (self && ctx.r[3] != self->context_address) adopt(ctx.r[3]);
    orig_save_context(ctx);
}

void hle_OSCreateThread(PPCContext& ctx) {
    // Taken before the call, which overwrites r3 with its result; 0 there adds nothing to g_fresh.
    const uint32_t record = ctx.r[3];
    orig_create_thread(ctx);
    if (ctx.r[3] != 0) {
        std::lock_guard lock(g_mx);
        g_fresh.insert(record);
    }
}

void hle___write_console(PPCContext& ctx) {
    // r5 holds the address of the length, not the length itself.
    const uint32_t length = guest_r32(ctx.r[5]);
    write_guest_bytes(stdout, ctx.r[4], length);
    fflush(stdout);
    ctx.r[3] = 0;
}

void hle_PPCHalt(PPCContext& ctx) {
    t_ppc.ctx = &ctx;
    rt_die("PPCHalt: the game stopped the CPU");
}

void hle_OSFatal(PPCContext& ctx) {
    t_ppc.ctx = &ctx;
    rt_die("OSFatal: %s", guest_cstr(ctx.r[5], 1024).c_str());
}

void hle_leave(PPCContext&) {
    fflush(stdout);
    rt_log("pellam: the game asked to leave (return to menu, restart or shut down)");
    rt_quit(0);
}

void hle_RealMode(PPCContext&) {}

void os_install() {
    time_base_start();
    on_crash_install();

    ppc_hook("OSLoadContext", hle_OSLoadContext);
    orig_save_context = ppc_hook("OSSaveContext", hle_OSSaveContext);
    orig_create_thread = ppc_hook("OSCreateThread", hle_OSCreateThread);
    // Both wrappers call through these pointers, so a null one must stop the start; the results of
    // the other hooks are not checked.
    if (!orig_save_context || !orig_create_thread) rt_die("the OS hooks are missing from the build");

    ppc_hook("__write_console", hle___write_console);
    ppc_hook("PPCHalt", hle_PPCHalt);
    ppc_hook("OSFatal", hle_OSFatal);
    for (const char* name : {"OSReturnToMenu", "OSRestart", "OSShutdownSystem", "__OSReboot"})
        ppc_hook(name, hle_leave);
    ppc_hook("RealMode", hle_RealMode);

    clock_start();
}

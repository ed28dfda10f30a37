// The host's side of the guest operating system.
#pragma once

#include "runtime/ppc_interface.h"

// Binds the OS hooks, the crash handler and starts hardware time. Called once
// before any guest code runs.
void os_install();

// Guest OS functions the host takes over.
void hle_OSLoadContext(PPCContext& ctx);
void hle_OSSaveContext(PPCContext& ctx);
void hle_OSCreateThread(PPCContext& ctx);
void hle___write_console(PPCContext& ctx);
void hle_PPCHalt(PPCContext& ctx);
void hle_OSFatal(PPCContext& ctx);
void hle_leave(PPCContext& ctx);
void hle_RealMode(PPCContext& ctx);

// Turns host faults into fatal stops in the guest's terms.
void on_crash_install();

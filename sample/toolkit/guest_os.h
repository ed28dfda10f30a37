// A minimal guest operating system, written the way translated guest code
// is: threads with OS contexts, a ready queue, a first-level exception handler
// and the console-writer and leave functions a game calls. A game module adds
// it to its tables with `register_functions` and calls it through these entry
// points, which go through the hook slots like every translated call.
#pragma once

#include <cstdint>

#include "runtime/ppc_interface.h"
#include "sample/toolkit/module_tables.h"

namespace guest::os {

// Guest addresses of the OS functions (0x40 bytes of text each).
constexpr uint32_t kTextBase = 0x80004000;
constexpr uint32_t kTextSize = 0x1000;
constexpr uint32_t kOSSaveContext = kTextBase + 0x000;
constexpr uint32_t kOSLoadContext = kTextBase + 0x040;
constexpr uint32_t kOSCreateThread = kTextBase + 0x080;
constexpr uint32_t kOSExitThread = kTextBase + 0x0C0;
constexpr uint32_t kOSResumeThread = kTextBase + 0x100;
constexpr uint32_t kOSYieldThread = kTextBase + 0x140;
constexpr uint32_t kOSInit = kTextBase + 0x180;
constexpr uint32_t kExceptionHandler = kTextBase + 0x1C0;
constexpr uint32_t kOSSetInterruptHandler = kTextBase + 0x200;
constexpr uint32_t kOSReturnToMenu = kTextBase + 0x240;
constexpr uint32_t kOSFatal = kTextBase + 0x280;
constexpr uint32_t kPPCHalt = kTextBase + 0x2C0;
constexpr uint32_t kWriteConsole = kTextBase + 0x300;  // __write_console
constexpr uint32_t kOSSwitchFromInterrupt = kTextBase + 0x340;
constexpr uint32_t kOSSleepThread = kTextBase + 0x380;
constexpr uint32_t kOSWakeupThread = kTextBase + 0x3C0;
constexpr uint32_t kFunctionSize = 0x40;

// The OS's own data.
constexpr uint32_t kDataBase = 0x80200000;
constexpr uint32_t kDataSize = 0x2000;
constexpr uint32_t kReadyHead = kDataBase + 0x000;        // first ready thread, 0 when none
constexpr uint32_t kInterruptHandlers = kDataBase + 0x040;  // handler per exception number (16)
constexpr uint32_t kDefaultThread = kDataBase + 0x100;    // the main thread's record

// Adds the OS functions, their hook slots and symbols to a module's tables.
void register_functions(ModuleTables& tables);

// Entry points; arguments and results as on the console (r3 upward, result in r3).
void OSInit(PPCContext& ctx);                  // exception table, main thread record, EE on
uint32_t OSSaveContext(PPCContext& ctx, uint32_t context);
void OSLoadContext(PPCContext& ctx, uint32_t context);
uint32_t OSCreateThread(PPCContext& ctx, uint32_t thread, uint32_t entry, uint32_t param,
                        uint32_t stack_top, uint32_t priority);
void OSResumeThread(PPCContext& ctx, uint32_t thread);  // make it ready
void OSYieldThread(PPCContext& ctx);                    // run the next ready thread, if any
void OSExitThread(PPCContext& ctx, uint32_t code);      // never returns
void OSSetInterruptHandler(PPCContext& ctx, uint32_t exception, uint32_t handler);
// Gives the CPU to the next ready thread from inside an interrupt handler
// (the interrupted state is already saved); returns when this thread runs again.
void OSSwitchFromInterrupt(PPCContext& ctx);
// Puts the running thread to sleep on the thread queue at `queue` (kQueueSize
// bytes, zeroed to start) and runs the next ready thread; with none ready the
// CPU idles until an interrupt wakes one. Returns once woken and scheduled.
void OSSleepThread(PPCContext& ctx, uint32_t queue);
// Makes every thread sleeping on `queue` ready (interrupt handlers may call it).
void OSWakeupThread(PPCContext& ctx, uint32_t queue);
void OSReturnToMenu(PPCContext& ctx);
void OSFatal(PPCContext& ctx, uint32_t message);
void PPCHalt(PPCContext& ctx);
void write_console(PPCContext& ctx, uint32_t text, uint32_t length_address);

// Interrupt enable, as the OS's OSEnableInterrupts/OSDisableInterrupts (inline in translated code).
inline void enable_interrupts(PPCContext& ctx) { ctx.msr |= kMsrEE; }
inline void disable_interrupts(PPCContext& ctx) { ctx.msr &= ~kMsrEE; }

}  // namespace guest::os

/*
 * Runs guest threads over records in guest memory, each starting with the thread's saved context.
 * Ready threads form one linked list from kReadyHead; yielding, sleeping and exiting take its
 * first thread, make it current and load its context. Exceptions enter at body_exception, which
 * completes the interrupted context, calls the handler registered for that number and loads the
 * context again. OSInit must run first, as the rest relies on its current thread and empty ready
 * list. The C++ entry points put arguments in the guest registers, then call a slot or a body.
 */
#include "sample/toolkit/guest_os.h"

#include "sample/toolkit/calls.h"
#include "sample/toolkit/guest_memory.h"
#include "sample/toolkit/guest_messages.h"
#include "sample/toolkit/os_layout.h"

namespace guest::os {
namespace {

// Thread switches reach the save and load functions through these slots, so a function placed in a
// slot also takes part in yields, sleeps and exception returns.
PPCFunc slot_OSSaveContext;
PPCFunc slot_OSLoadContext;
PPCFunc slot_OSCreateThread;
PPCFunc slot_OSReturnToMenu;
PPCFunc slot_OSFatal;
PPCFunc slot_PPCHalt;
PPCFunc slot_write_console;

uint32_t pack_cr(const PPCContext& ctx) {
    uint32_t cr = 0;
    // PowerPC counts bits from the most significant end, so cr[0] becomes bit 31 and cr[2], the
    // equal flag of field 0, gives 0x20000000.
    for (int i = 0; i < 32; ++i) cr |= uint32_t{ctx.cr[i]} << (31 - i);
    return cr;
}

uint32_t pack_xer(const PPCContext& ctx) {
    // The three flags fill the top bits and the byte count the low ones: carry set with a count of
    // 4 gives 0x20000004.
    return uint32_t{ctx.xer_so} << 31 | uint32_t{ctx.xer_ov} << 30 | uint32_t{ctx.xer_ca} << 29 | ctx.xer_bc;
}

// The registers the exception path leaves to the second-level code.
void save_rest(const PPCContext& ctx, uint32_t c) {
    // r3 to r5 are skipped because in body_exception r3 and r4 already hold the handler's
    // arguments; storing them would overwrite the interrupted code's values.
    for (int i = 0; i < 32; ++i)
        if (i < 3 || i > 5) w32(c + kCtxGpr + 4 * i, ctx.r[i]);
    for (int i = 0; i < 32; ++i) w64(c + kCtxFpr + 8 * i, ctx.f[i]);
    for (int i = 0; i < 32; ++i) w64(c + kCtxPs1 + 8 * i, ctx.ps1[i]);
    w32(c + kCtxFpscr, ctx.fpscr);
    for (int i = 0; i < 8; ++i) w32(c + kCtxGqr + 4 * i, ctx.gqr[i]);
}

void body_OSSaveContext(PPCContext& ctx) {
    const uint32_t c = ctx.r[3];
    save_rest(ctx, c);
    // No exception path has run here, so the registers save_rest skips are stored too.
    for (int i = 3; i <= 5; ++i) w32(c + kCtxGpr + 4 * i, ctx.r[i]);
    w32(c + kCtxCr, pack_cr(ctx));
    w32(c + kCtxLr, ctx.lr);
    w32(c + kCtxCtr, ctx.ctr);
    w32(c + kCtxXer, pack_xer(ctx));
    w32(c + kCtxSrr0, ctx.lr);  // a later load resumes after the call...
    w32(c + kCtxSrr1, ctx.msr);
    ctx.r[3] = 0;               // ...where r3 reads 1
}

void body_OSLoadContext(PPCContext& ctx) {
    // rfi to a saved program counter has no translation.
    ppc_unimplemented(ctx, kOSLoadContext, "rfi into a saved context");
}

void body_OSCreateThread(PPCContext& ctx) {
    const uint32_t thread = ctx.r[3], entry = ctx.r[4], param = ctx.r[5], stack = ctx.r[6];
    const uint32_t priority = ctx.r[8];
    for (uint32_t i = 0; i < kThreadSize; i += 4) w32(thread + i, 0);
    // Leaves 8 bytes below the stack top for the first frame and rounds down to 8: a top of
    // 0x80300004 gives 0x802FFFF8.
    const uint32_t sp = (stack - 8) & ~7u;
    w32(sp, 0);  // the thread's first frame ends the back chain
    w32(thread + kCtxGpr + 4 * 1, sp);
    // r2 and r13 hold the small-data bases, which all threads share, so the new thread takes its
    // creator's.
    w32(thread + kCtxGpr + 4 * 2, ctx.r[2]);
    w32(thread + kCtxGpr + 4 * 3, param);
    w32(thread + kCtxGpr + 4 * 13, ctx.r[13]);
    w32(thread + kCtxLr, kOSExitThread);  // returning from the entry exits the thread
    w32(thread + kCtxSrr0, entry);
    w32(thread + kCtxSrr1, kThreadMsr);
    // Only recorded here: enqueue orders threads by arrival, not priority.
    w32(thread + kThreadPriority, priority);
    // The thread is not on the ready list yet; OSResumeThread puts it there.
    ctx.r[3] = 1;
}

// Ready queue: first in, first out.
void enqueue(uint32_t thread) {
    w16(thread + kThreadState, kThreadReady);
    // `link` is the address of the word to patch, first the head and then each thread's next
    // field, so an empty list needs no special case. Adding a listed thread again would zero its
    // next field and cut off those behind it, hence the early return.
    uint32_t link = kReadyHead;
    for (uint32_t t; (t = r32(link)) != 0; link = t + kThreadNext)
        if (t == thread) return;  // already queued
    w32(thread + kThreadNext, 0);
    w32(link, thread);
}

uint32_t dequeue() {
    const uint32_t thread = r32(kReadyHead);
    // An empty list yields 0, so callers check kReadyHead before they dequeue.
    if (thread) w32(kReadyHead, r32(thread + kThreadNext));
    return thread;
}

void make_current(uint32_t thread) {
    w16(thread + kThreadState, kThreadRunning);
    w32(kCurrentThread, thread);
    // The context sits at the start of the thread record, so both words hold the same address.
    w32(kCurrentContext, thread);
}

void body_OSResumeThread(PPCContext& ctx) { enqueue(ctx.r[3]); }

void body_OSYieldThread(PPCContext& ctx) {
    if (r32(kReadyHead) == 0) return;
    const uint32_t self = r32(kCurrentThread);
    // Joins the tail while another thread is known to be at the head, so the dequeue below returns
    // that one.
    enqueue(self);
    // Nonzero means the thread has been resumed from this save and is done yielding; zero is the
    // first pass, which goes on to switch.
    if (OSSaveContext(ctx, self) != 0) return;
    const uint32_t next = dequeue();
    make_current(next);
    OSLoadContext(ctx, next);
}

void body_OSSwitchFromInterrupt(PPCContext& ctx) {
    if (r32(kReadyHead) == 0) return;
    // No OSSaveContext here: the interrupted registers are already stored, and saving now would
    // replace them with the handler's.
    enqueue(r32(kCurrentThread));
    const uint32_t next = dequeue();
    make_current(next);
    OSLoadContext(ctx, next);
}

void body_OSExitThread(PPCContext& ctx) {
    const uint32_t self = r32(kCurrentThread);
    // A thread that returns from its entry arrives here through the saved link register, so its
    // return value in r3 becomes the exit code.
    w32(self + kThreadExitCode, ctx.r[3]);
    w16(self + kThreadState, kThreadMoribund);
    // Wait for something to run; interrupts may make a thread ready.
    while (r32(kReadyHead) == 0) ppc_idle(ctx);
    const uint32_t next = dequeue();
    make_current(next);
    OSLoadContext(ctx, next);
}

void body_OSSleepThread(PPCContext& ctx) {
    const uint32_t queue = ctx.r[3], self = r32(kCurrentThread);
    w16(self + kThreadState, kThreadWaiting);
    // The same next field links wait queues and the ready list, so a thread may be on only one of
    // them at a time.
    w32(self + kThreadNext, 0);
    if (const uint32_t tail = r32(queue + kQueueTail)) {
        w32(tail + kThreadNext, self);
    } else {
        w32(queue + kQueueHead, self);
    }
    w32(queue + kQueueTail, self);
    // The thread is queued before this save, so an interrupt during the idle loop below can find
    // and wake it. If it is itself the next to run, loading its context comes back here with a
    // nonzero result.
    if (OSSaveContext(ctx, self) != 0) return;
    while (r32(kReadyHead) == 0) ppc_idle(ctx);  // an interrupt may wake this thread or another
    const uint32_t next = dequeue();
    make_current(next);
    OSLoadContext(ctx, next);  // returns when this thread runs again
}

void body_OSWakeupThread(PPCContext& ctx) {
    const uint32_t queue = ctx.r[3];
    uint32_t thread = r32(queue + kQueueHead);
    // The queue is emptied before the walk, as every waiter leaves it at once.
    w32(queue + kQueueHead, 0);
    w32(queue + kQueueTail, 0);
    while (thread) {
        // Read before enqueue, which clears the thread's next field.
        const uint32_t next = r32(thread + kThreadNext);
        enqueue(thread);
        thread = next;
    }
}

void body_OSInit(PPCContext& ctx) {
    // Exceptions 4 and 8 share one handler, which tells them apart by the number in r3.
    w32(kExceptionTable + 4 * 4, kExceptionHandler);
    w32(kExceptionTable + 4 * 8, kExceptionHandler);
    w32(kReadyHead, 0);
    for (uint32_t i = 0; i < kThreadSize; i += 4) w32(kDefaultThread + i, 0);
    make_current(kDefaultThread);
    // Comes last, so that an interrupt finds the ready list and the current thread already set up.
    enable_interrupts(ctx);
}

// The number indexes a table of 16 words, so it must stay below 16. A handler of 0 makes
// body_exception return straight to the interrupted code.
void body_OSSetInterruptHandler(PPCContext& ctx) { w32(kInterruptHandlers + 4 * ctx.r[3], ctx.r[4]); }

// First-level exception handler: r3 exception, r4 the interrupted context.
void body_exception(PPCContext& ctx) {
    const uint32_t exception = ctx.r[3], c = ctx.r[4];
    // Must precede the handler, which is free to change these registers.
    save_rest(ctx, c);
    if (const uint32_t handler = r32(kInterruptHandlers + 4 * exception)) {
        ctx.r[3] = exception;
        ctx.r[4] = c;
        call_indirect(ctx, handler, kExceptionHandler + 0x20);
    }
    OSLoadContext(ctx, c);  // back into the interrupted code
}

void body_OSReturnToMenu(PPCContext& ctx) { ppc_unimplemented(ctx, kOSReturnToMenu, "the system menu"); }
void body_OSFatal(PPCContext& ctx) { ppc_unimplemented(ctx, kOSFatal, "the fatal error screen"); }
void body_PPCHalt(PPCContext& ctx) { ppc_unimplemented(ctx, kPPCHalt, "a halted CPU"); }
void body_write_console(PPCContext& ctx) { ctx.r[3] = 0; }  // no debug port on a retail console

}  // namespace

void register_functions(ModuleTables& t) {
    t.hookable<&slot_OSSaveContext>("OSSaveContext", kOSSaveContext, body_OSSaveContext);
    t.hookable<&slot_OSLoadContext>("OSLoadContext", kOSLoadContext, body_OSLoadContext);
    t.hookable<&slot_OSCreateThread>("OSCreateThread", kOSCreateThread, body_OSCreateThread);
    t.hookable<&slot_OSReturnToMenu>("OSReturnToMenu", kOSReturnToMenu, body_OSReturnToMenu);
    t.hookable<&slot_OSFatal>("OSFatal", kOSFatal, body_OSFatal);
    t.hookable<&slot_PPCHalt>("PPCHalt", kPPCHalt, body_PPCHalt);
    t.hookable<&slot_write_console>("__write_console", kWriteConsole, body_write_console);
    // These have no slot: the entry points below call their bodies directly.
    const struct {
        const char* name;
        uint32_t address;
        PPCFunc fn;
    } plain[] = {
        {"OSExitThread", kOSExitThread, body_OSExitThread},
        {"OSResumeThread", kOSResumeThread, body_OSResumeThread},
        {"OSYieldThread", kOSYieldThread, body_OSYieldThread},
        {"OSInit", kOSInit, body_OSInit},
        {"__OSExceptionHandler", kExceptionHandler, body_exception},
        {"OSSetInterruptHandler", kOSSetInterruptHandler, body_OSSetInterruptHandler},
        {"OSSwitchFromInterrupt", kOSSwitchFromInterrupt, body_OSSwitchFromInterrupt},
        {"OSSleepThread", kOSSleepThread, body_OSSleepThread},
        {"OSWakeupThread", kOSWakeupThread, body_OSWakeupThread},
    };
    for (const auto& f : plain) {
        t.function(f.address, f.fn);
        t.symbol(f.name, f.address);
    }
    register_message_functions(t);
}

void OSInit(PPCContext& ctx) { body_OSInit(ctx); }

uint32_t OSSaveContext(PPCContext& ctx, uint32_t context) {
    ctx.r[3] = context;
    slot_OSSaveContext(ctx);
    return ctx.r[3];
}

void OSLoadContext(PPCContext& ctx, uint32_t context) {
    ctx.r[3] = context;
    slot_OSLoadContext(ctx);
}

uint32_t OSCreateThread(PPCContext& ctx, uint32_t thread, uint32_t entry, uint32_t param, uint32_t stack_top,
                        uint32_t priority) {
    ctx.r[3] = thread;
    ctx.r[4] = entry;
    ctx.r[5] = param;
    ctx.r[6] = stack_top;
    // r7 is left as it was, since body_OSCreateThread takes the stack top from r6 and does not
    // read a stack size.
    ctx.r[8] = priority;
    slot_OSCreateThread(ctx);
    return ctx.r[3];
}

void OSResumeThread(PPCContext& ctx, uint32_t thread) {
    ctx.r[3] = thread;
    body_OSResumeThread(ctx);
}

void OSYieldThread(PPCContext& ctx) { body_OSYieldThread(ctx); }

void OSExitThread(PPCContext& ctx, uint32_t code) {
    ctx.r[3] = code;
    body_OSExitThread(ctx);
}

void OSSetInterruptHandler(PPCContext& ctx, uint32_t exception, uint32_t handler) {
    ctx.r[3] = exception;
    ctx.r[4] = handler;
    body_OSSetInterruptHandler(ctx);
}

void OSSwitchFromInterrupt(PPCContext& ctx) { body_OSSwitchFromInterrupt(ctx); }

void OSSleepThread(PPCContext& ctx, uint32_t queue) {
    ctx.r[3] = queue;
    body_OSSleepThread(ctx);
}

void OSWakeupThread(PPCContext& ctx, uint32_t queue) {
    ctx.r[3] = queue;
    body_OSWakeupThread(ctx);
}

void OSReturnToMenu(PPCContext& ctx) { slot_OSReturnToMenu(ctx); }

void OSFatal(PPCContext& ctx, uint32_t message) {
    // The message is the third argument; r3 and r4 keep whatever they held.
    ctx.r[5] = message;
    slot_OSFatal(ctx);
}

void PPCHalt(PPCContext& ctx) { slot_PPCHalt(ctx); }

void write_console(PPCContext& ctx, uint32_t text, uint32_t length_address) {
    ctx.r[4] = text;
    ctx.r[5] = length_address;
    slot_write_console(ctx);
}

}  // namespace guest::os

/*
 * Gives guest code the Wii Remote library calls a game makes, with default bodies that act as if
 * no Remote were connected. Each C++ entry point goes through call_slot, which loads r3 to r5 and
 * calls whatever function the slot holds at that moment, so a replacement in the slot is reached
 * the same way. Three further guest functions serve as callbacks and record their calls in a log
 * in guest memory.
 */
#include "sample/toolkit/guest_wpad.h"

#include "sample/toolkit/calls.h"
#include "sample/toolkit/guest_memory.h"

namespace guest::wpad {

namespace {

// The order fixes the guest addresses: kKpadSetConnect is 2, so it sits two kFunctionSize steps
// past kTextBase. Inserting or moving an entry shifts those after it.
enum Slot : uint32_t {
    kProbe,
    kSetConnect,
    kKpadSetConnect,
    kSetExtension,
    kRead,
    kKpadRead,
    kGetInfoAsync,
    kControlMotor,
    kEnableMotor,
    kRetrace,
};

constexpr uint32_t address_of(Slot s) { return kTextBase + s * kFunctionSize; }

PPCFunc slot_probe, slot_set_connect, slot_kpad_set_connect, slot_set_extension, slot_read, slot_kpad_read,
    slot_get_info_async, slot_control_motor, slot_enable_motor, slot_retrace;

// Without a Remote the libraries find nothing.
void no_remote(PPCContext& ctx) { ctx.r[3] = 0xFFFFFFFF; }
// r3 still holds the first argument afterwards, so the entry points whose default this is return
// nothing.
void nothing(PPCContext&) {}

void log_call(uint32_t which, const PPCContext& ctx) {
    const uint32_t n = r32(kCallCount);
    // A full log keeps its first kMaxCalls entries and ignores later calls.
    if (n >= kMaxCalls) return;
    // An entry is three words: which callback ran, then its r3 and r4. The third entry starts 24
    // bytes in.
    const uint32_t at = kCallLog + n * 12;
    w32(at, which);
    w32(at + 4, ctx.r[3]);
    w32(at + 8, ctx.r[4]);
    w32(kCallCount, n + 1);
}

// Arguments a caller leaves out are passed as 0, so no stale register value reaches the slot's
// function.
uint32_t call_slot(PPCContext& ctx, PPCFunc slot, Slot s, uint32_t a = 0, uint32_t b = 0, uint32_t c = 0) {
    Frame frame(ctx, 0x20);
    ctx.r[3] = a;
    ctx.r[4] = b;
    ctx.r[5] = c;
    call(ctx, slot, address_of(s) + 0x10);
    return ctx.r[3];
}

}  // namespace

void register_functions(ModuleTables& t) {
    t.hookable<&slot_probe>("WPADProbe", address_of(kProbe), no_remote);
    t.hookable<&slot_set_connect>("WPADSetConnectCallback", address_of(kSetConnect), no_remote);
    t.hookable<&slot_kpad_set_connect>("KPADSetConnectCallback", address_of(kKpadSetConnect), no_remote);
    t.hookable<&slot_set_extension>("WPADSetExtensionCallback", address_of(kSetExtension), no_remote);
    t.hookable<&slot_read>("WPADRead", address_of(kRead), nothing);
    // Reports zero samples read, where no_remote would give -1.
    t.hookable<&slot_kpad_read>("KPADRead", address_of(kKpadRead), [](PPCContext& ctx) { ctx.r[3] = 0; });
    t.hookable<&slot_get_info_async>("WPADGetInfoAsync", address_of(kGetInfoAsync), no_remote);
    t.hookable<&slot_control_motor>("WPADControlMotor", address_of(kControlMotor), nothing);
    t.hookable<&slot_enable_motor>("WPADEnableMotor", address_of(kEnableMotor), nothing);
    t.hookable<&slot_retrace>("__VIRetraceHandler", address_of(kRetrace), nothing);
    // The first log word tells the callbacks apart: 1 for connect, 2 for extension, 3 for done.
    t.function(kConnectCallback, [](PPCContext& ctx) { log_call(1, ctx); });
    t.function(kExtensionCallback, [](PPCContext& ctx) { log_call(2, ctx); });
    t.function(kDoneCallback, [](PPCContext& ctx) { log_call(3, ctx); });
}

int32_t WPADProbe(PPCContext& ctx, uint32_t channel, uint32_t type_address) {
    // The cast turns no_remote's 0xFFFFFFFF into -1.
    return static_cast<int32_t>(call_slot(ctx, slot_probe, kProbe, channel, type_address));
}
uint32_t WPADSetConnectCallback(PPCContext& ctx, uint32_t channel, uint32_t callback) {
    return call_slot(ctx, slot_set_connect, kSetConnect, channel, callback);
}
uint32_t KPADSetConnectCallback(PPCContext& ctx, uint32_t channel, uint32_t callback) {
    return call_slot(ctx, slot_kpad_set_connect, kKpadSetConnect, channel, callback);
}
uint32_t WPADSetExtensionCallback(PPCContext& ctx, uint32_t channel, uint32_t callback) {
    return call_slot(ctx, slot_set_extension, kSetExtension, channel, callback);
}
void WPADRead(PPCContext& ctx, uint32_t channel, uint32_t status) {
    call_slot(ctx, slot_read, kRead, channel, status);
}
int32_t KPADRead(PPCContext& ctx, uint32_t channel, uint32_t buffer, uint32_t count) {
    return static_cast<int32_t>(call_slot(ctx, slot_kpad_read, kKpadRead, channel, buffer, count));
}
int32_t WPADGetInfoAsync(PPCContext& ctx, uint32_t channel, uint32_t info, uint32_t callback) {
    // The default body only sets the result, so `callback` runs only if a function placed in the
    // slot calls it.
    return static_cast<int32_t>(call_slot(ctx, slot_get_info_async, kGetInfoAsync, channel, info, callback));
}
void WPADControlMotor(PPCContext& ctx, uint32_t channel, uint32_t command) {
    call_slot(ctx, slot_control_motor, kControlMotor, channel, command);
}
// Takes no channel, so `on` is the first argument.
void WPADEnableMotor(PPCContext& ctx, uint32_t on) { call_slot(ctx, slot_enable_motor, kEnableMotor, on); }
void VIRetraceHandler(PPCContext& ctx) { call_slot(ctx, slot_retrace, kRetrace); }

}  // namespace guest::wpad

// The Wii Remote libraries as a game links them (WPAD and KPAD), as
// hookable functions whose own bodies answer "no Remote": the host replaces
// them. Also three callbacks a game would register, which log their calls.
#pragma once

#include <cstdint>

#include "runtime/ppc_interface.h"
#include "sample/toolkit/module_tables.h"

namespace guest::wpad {

constexpr uint32_t kTextBase = 0x80006000;
constexpr uint32_t kTextSize = 0x400;
constexpr uint32_t kFunctionSize = 0x40;

// Callbacks: each appends { which, r3, r4 } (three words) to the call log.
constexpr uint32_t kConnectCallback = kTextBase + 0x300;    // which = 1
constexpr uint32_t kExtensionCallback = kTextBase + 0x340;  // which = 2
constexpr uint32_t kDoneCallback = kTextBase + 0x380;       // which = 3

constexpr uint32_t kDataBase = 0x80208000;
constexpr uint32_t kCallCount = kDataBase + 0x00;  // entries in the log
constexpr uint32_t kCallLog = kDataBase + 0x10;
constexpr uint32_t kMaxCalls = 64;

void register_functions(ModuleTables& tables);

// Entry points, through the hook slots; results as the libraries return them.
int32_t WPADProbe(PPCContext& ctx, uint32_t channel, uint32_t type_address);
uint32_t WPADSetConnectCallback(PPCContext& ctx, uint32_t channel, uint32_t callback);
uint32_t KPADSetConnectCallback(PPCContext& ctx, uint32_t channel, uint32_t callback);
uint32_t WPADSetExtensionCallback(PPCContext& ctx, uint32_t channel, uint32_t callback);
void WPADRead(PPCContext& ctx, uint32_t channel, uint32_t status);
int32_t KPADRead(PPCContext& ctx, uint32_t channel, uint32_t buffer, uint32_t count);
int32_t WPADGetInfoAsync(PPCContext& ctx, uint32_t channel, uint32_t info, uint32_t callback);
void WPADControlMotor(PPCContext& ctx, uint32_t channel, uint32_t command);
void WPADEnableMotor(PPCContext& ctx, uint32_t on);
// The video interface's retrace handler, which the host wraps.
void VIRetraceHandler(PPCContext& ctx);

}  // namespace guest::wpad

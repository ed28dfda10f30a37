// The state manager: an event hook that holds its request, and immediate
// commands, one of which releases the hook.
#include "wii/ios_device_classes.h"
#include "wii/ios_memory.h"
#include "wii/ios_registers.h"

namespace {

constexpr uint32_t kHookEvents = 0x1000;
constexpr uint32_t kReleaseHook = 0x3002;

uint32_t g_eventhook;  // the held request, 0 when none

}  // namespace

int32_t STMEventHook::ioctl(uint32_t command, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t request) {
    if (command != kHookEvents) return ios::kInvalid;
    g_eventhook = request;
    return ios::kNoReplyYet;
}

int32_t STMImmediate::ioctl(uint32_t command, uint32_t, uint32_t, uint32_t out, uint32_t out_length, uint32_t) {
    if (command == kReleaseHook && g_eventhook) {
        ios_w32(g_eventhook + ios::kReqResult, 0);
        ios_reply(g_eventhook, ios::kOk);
        g_eventhook = 0;
    }
    if (out && out_length) ios_zero(out, out_length);
    return ios::kOk;
}

// A console without devices: no deadlines, no interrupts, nothing to hand on.
#include "runtime/console_devices.h"

#include <limits>

namespace {

constexpr int64_t kNoDeadline = std::numeric_limits<int64_t>::max();
// NTSC's field period, so a clock thread without devices still paces itself.
constexpr int64_t kDefaultFieldNs = 16'683'333;

int64_t no_tick() { return kNoDeadline; }
void nothing() {}
int64_t default_field_period() { return kDefaultFieldNs; }
bool none_pending() { return false; }

}  // namespace

ConsoleDevices g_devices = {no_tick, nothing, default_field_period, none_pending, nothing, nothing, nothing};
bool g_graphics_handover_due = false;

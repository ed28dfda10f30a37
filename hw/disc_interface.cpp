// The drive as GameCube titles see it: commands complete after a fixed
// latency, and reads copy from the extracted disc straight into main memory.
#include "hw/disc_interface.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "boot/disc.h"
#include "hw/device_clock.h"
#include "runtime/env_diagnostics.h"
#include "runtime/guest_memory.h"
#include "runtime/log.h"
#include "runtime/ppc_interface.h"
#include "runtime/symbols.h"
#include "runtime/thread_state.h"
#include "runtime/time_base.h"

namespace {

enum Reg { kStatus, kCover, kCmd0, kCmd1, kCmd2, kDmaAddr, kDmaLen, kControl, kImmediate, kConfig, kRegCount };

// Status bits: masks and the break request take the written value, pending
// interrupts are acknowledged by writing 1.
constexpr uint32_t kStatusWritten = 0x2B;
constexpr uint32_t kStatusPending = 0x54;
constexpr uint32_t kTransferComplete = 0x10;

constexpr uint32_t kStart = 1;
constexpr int64_t kCommandLatency = 1'000'000;
constexpr int64_t kReadLatencyPer32Bytes = 2'000;

constexpr uint8_t kDriveInfo[32] = {0x00, 0x00, 0x00, 0x02, 0x20, 0x06, 0x05, 0x26, 0x41};

uint32_t g_di[kRegCount];
bool g_busy = false;
int64_t g_done = 0;

uint8_t* main_memory(uint32_t physical) { return g_mem + 0x80000000u + physical; }

uint32_t command() { return g_di[kCmd0] >> 24; }

void start_command() {
    int64_t latency = kCommandLatency;
    if (command() == 0xA8) latency += kReadLatencyPer32Bytes * (g_di[kDmaLen] / 32);
    g_busy = true;
    g_done = device_now() + latency;
}

void debug_log() {
    static const std::optional<std::string> mode = [] {
        const char* value = env_diagnostic(EnvDiagnostic::kDiDebug);
        return value ? std::optional<std::string>(value) : std::nullopt;
    }();
    if (!mode) return;
    rt_log("di: %08X %08X %08X -> %08X +%X", g_di[kCmd0], g_di[kCmd1], g_di[kCmd2], g_di[kDmaAddr],
           g_di[kDmaLen]);
    if (*mode == "bt" && t_ppc.ctx) rt_backtrace(*t_ppc.ctx, stderr, 10);
}

void read_disc(uint32_t dst, uint32_t len) {
    // In 64 bits: a length near 4 GiB must not wrap back below the end.
    if (uint64_t{dst} + len > kMem1Size) {
        rt_log("di: read past MEM1 to %08X", dst);
        return;
    }
    disc_read(uint64_t{g_di[kCmd1]} * 4, main_memory(dst), len);
    g_di[kDmaAddr] = dst + len;
    g_di[kDmaLen] = 0;
}

void inquire(uint32_t dst, uint32_t len) {
    const uint32_t n = len < sizeof kDriveInfo ? len : sizeof kDriveInfo;
    if (dst + n <= kMem1Size) std::memcpy(main_memory(dst), kDriveInfo, n);
    g_di[kDmaAddr] = dst + n;
    g_di[kDmaLen] = 0;
}

void complete_command() {
    g_busy = false;
    debug_log();
    const uint32_t dst = g_di[kDmaAddr] & 0x01FFFFE0;
    const uint32_t len = g_di[kDmaLen] & ~0x1Fu;
    switch (command()) {
    case 0xA8: read_disc(dst, len); break;
    case 0x12: inquire(dst, len); break;
    case 0xE0:  // error request
    case 0xE2:  // audio-stream status
        g_di[kImmediate] = 0;
        break;
    case 0xAB:  // seek
    case 0xE1:  // audio-stream play
    case 0xE3:  // motor stop
    case 0xE4:  // audio-stream configuration
        break;
    default: rt_log("di: command %08X %08X %08X", g_di[kCmd0], g_di[kCmd1], g_di[kCmd2]); break;
    }
    g_di[kControl] &= ~kStart;
    g_di[kStatus] |= kTransferComplete;
    os_raise();
}

}  // namespace

uint32_t di_read(uint32_t offset) {
    const uint32_t index = offset >> 2;
    return index < kRegCount ? g_di[index] : 0;
}

void di_write(uint32_t offset, uint32_t value) {
    const uint32_t index = offset >> 2;
    if (index >= kRegCount) return;  // 0x28-0x3F hold nothing
    uint32_t& reg = g_di[index];
    switch (index) {
    case kStatus: reg = (value & kStatusWritten) | (~value & reg & kStatusPending); break;
    // Bit 0 is the cover state, which stays closed; bit 2 is acknowledged by writing 1.
    case kCover: reg = (value & 2) | (((value & 4) ^ 5) & reg); break;
    case kControl:
        reg = value;
        if ((value & kStart) && !g_busy) start_command();
        break;
    default: reg = value; break;
    }
}

int64_t di_tick() {
    const int64_t now = device_now();
    if (!g_busy) return now + kDeviceIdleHorizon;
    if (now < g_done) return g_done;
    complete_command();
    return now + kDeviceIdleHorizon;
}

bool di_interrupt_asserted() {
    const uint32_t s = g_di[kStatus];
    const uint32_t c = g_di[kCover];
    auto both = [](uint32_t r, uint32_t bits) { return (r & bits) == bits; };
    return both(s, 0x60) || both(s, 0x06) || both(s, 0x18) || both(c, 0x06);
}

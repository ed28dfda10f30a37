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
#include "hw/disc_registers.h"
#include "runtime/env_diagnostics.h"
#include "runtime/guest_memory.h"
#include "runtime/log.h"
#include "runtime/ppc_interface.h"
#include "runtime/symbols.h"
#include "runtime/thread_state.h"
#include "runtime/time_base.h"

namespace {

using namespace direg;

constexpr int64_t kCommandLatency = 1'000'000;
// The length counts in whole 32-byte units: a read of 0x8000 bytes is 1024 units, so it takes
// 1,000,000 + 2,048,000 ns.
constexpr int64_t kReadLatencyPer32Bytes = 2'000;

constexpr uint8_t kDriveInfo[32] = {0x00, 0x00, 0x00, 0x02, 0x20, 0x06, 0x05, 0x26, 0x41};

uint32_t g_di[kModelled / 4];
uint32_t& reg(uint32_t offset) { return g_di[offset / 4]; }
bool g_busy = false;
int64_t g_done = 0;

uint8_t* main_memory(uint32_t physical) { return g_mem + 0x80000000u + physical; }

uint32_t command() { return reg(kCommand0) >> 24; }

// Only sets the deadline. No data moves until di_tick finds it passed; complete_command then takes
// the command and its operands from the registers.
void start_command() {
    int64_t latency = kCommandLatency;
    if (command() == kCommandRead) latency += kReadLatencyPer32Bytes * (reg(kDmaLength) / 32);
    g_busy = true;
    g_done = device_now() + latency;
}

void debug_log() {
    // Looked up once, at the first completed command, so later changes to the setting have no
    // effect.
    static const std::optional<std::string> mode = [] {
        const char* value = env_diagnostic(EnvDiagnostic::kDiDebug);
        return value ? std::optional<std::string>(value) : std::nullopt;
    }();
    if (!mode) return;
    rt_log("di: %08X %08X %08X -> %08X +%X", reg(kCommand0), reg(kCommand1), reg(kCommand2), reg(kDmaAddress),
           reg(kDmaLength));
    if (*mode == "bt" && t_ppc.ctx) rt_backtrace(*t_ppc.ctx, stderr, 10);
}

void read_disc(uint32_t dst, uint32_t len) {
    // In 64 bits: a length near 4 GiB must not wrap back below the end.
    if (uint64_t{dst} + len > kMem1Size) {
        rt_log("di: read past MEM1 to %08X", dst);
        return;
    }
    // Widened before the multiplication: a stored offset of 0x40000000 means byte 4 GiB, which 32
    // bits would wrap to 0.
    disc_read(uint64_t{reg(kCommand1)} * 4, main_memory(dst), len);
    // The registers end as after a finished transfer: the address just past the last byte and no
    // length left.
    reg(kDmaAddress) = dst + len;
    reg(kDmaLength) = 0;
}

void inquire(uint32_t dst, uint32_t len) {
    // The caller rounds len down to a multiple of 32, so n is either 0 or the full 32 bytes.
    const uint32_t n = len < sizeof kDriveInfo ? len : sizeof kDriveInfo;
    if (dst + n <= kMem1Size) std::memcpy(main_memory(dst), kDriveInfo, n);
    reg(kDmaAddress) = dst + n;
    reg(kDmaLength) = 0;
}

void complete_command() {
    g_busy = false;
    debug_log();
    // Drops the high address bits and rounds down to 32 bytes: 0x80001234 becomes 0x00001220.
    const uint32_t dst = reg(kDmaAddress) & 0x01FFFFE0;
    const uint32_t len = reg(kDmaLength) & ~0x1Fu;
    switch (command()) {
    case kCommandRead: read_disc(dst, len); break;
    case kCommandInquiry: inquire(dst, len); break;
    case 0xE0:  // error request
    case 0xE2:  // audio-stream status
        reg(kImmediate) = 0;
        break;
    case 0xAB:  // seek
    case 0xE1:  // audio-stream play
    case 0xE3:  // motor stop
    case 0xE4:  // audio-stream configuration
        break;
    // An unknown command is logged but still completes below, so a guest waiting for it is not
    // left hanging.
    default: rt_log("di: command %08X %08X %08X", reg(kCommand0), reg(kCommand1), reg(kCommand2)); break;
    }
    reg(kControl) &= ~kStart;
    reg(kStatus) |= kTransferComplete;
    // Comes last, so the status register already shows the completion when the interrupt is
    // evaluated.
    os_raise();
}

}  // namespace

uint32_t di_read(uint32_t offset) {
    offset &= ~3u;
    return offset < kModelled ? reg(offset) : 0;
}

void di_write(uint32_t offset, uint32_t value) {
    offset &= ~3u;
    if (offset >= kModelled) return;  // 0x28-0x3F hold nothing
    uint32_t& r = reg(offset);
    switch (offset) {
    // With 0x18 stored, writing 0x18 leaves 0x08, the mask without its acknowledged completion;
    // writing 0x08 leaves 0x18, still pending.
    case kStatus: r = (value & kStatusWritten) | (~value & r & kStatusPending); break;
    // Bit 0 is the cover state, which stays closed; bit 2 is acknowledged by writing 1.
    case kCover: r = (value & 2) | (((value & 4) ^ 5) & r); break;
    case kControl:
        r = value;
        // A start written while a command runs is stored but does not move the deadline already
        // set.
        if ((value & kStart) && !g_busy) start_command();
        break;
    default: r = value; break;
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
    const uint32_t s = reg(kStatus);
    const uint32_t c = reg(kCover);
    // Each pair is a mask and its cause, and both must be set: status 0x10 alone asserts nothing,
    // 0x18 does.
    auto both = [](uint32_t r, uint32_t bits) { return (r & bits) == bits; };
    return both(s, 0x60) || both(s, 0x06) || both(s, 0x18) || both(c, 0x06);
}

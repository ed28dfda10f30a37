// The video interface: timing registers, the beam position derived from guest
// time, the display interrupts raised at each retrace, and the frame-buffer
// geometry handed to the video thread.
#include "hw/video_interface.h"

#include <cstdlib>
#include <mutex>

#include "hw/hw.h"
#include "hw/hw_clock.h"
#include "hw/hw_lock.h"
#include "hw/serial_interface.h"
#include "hw/video_registers.h"
#include "runtime/console.h"
#include "runtime/env_diagnostics.h"
#include "runtime/log.h"
#include "runtime/time_base.h"
#include "video/video_handover.h"

namespace {

using namespace vireg;

// Until the guest programs plausible timing: 525 half-lines of 429 ticks at 13.5 MHz.
constexpr int64_t kNtscFieldNs = 16'683'333;
constexpr uint32_t kFallbackLineTicks = 858;
constexpr double kFallbackRate = 13'500'000.0;
constexpr uint32_t kFallbackLines = 263;

uint16_t vi[kRegisterCount];
uint64_t vi_frame_tb;

uint16_t& reg(uint32_t offset) { return vi[offset / 2]; }

struct Timing {
    uint32_t hlw;        // clock ticks per half-line
    uint32_t halflines;  // per frame (two fields)
    double clock;        // Hz
    double field;        // seconds
    bool valid;
};

Timing timing() {
    Timing t;
    t.hlw = reg(kHalfLineWidth) & 0x1FF;
    const uint32_t equ = reg(kTiming) & 0xF;
    const uint32_t acv = (reg(kTiming) >> 4) & 0x3FF;
    uint32_t blanking = 0;
    for (uint32_t offset : kBlanking) blanking += reg(offset) & 0x3FF;
    t.halflines = 3 * equ + 2 * acv + blanking / 2;
    t.clock = (reg(kClockSelect) & 1) ? 27'000'000.0 : 13'500'000.0;
    t.field = double(t.hlw) * t.halflines / t.clock;
    // Fields of 40 to 100 Hz; anything else is a half-programmed block.
    t.valid = t.hlw != 0 && t.field >= 0.01 && t.field <= 0.025;
    return t;
}

struct Beam {
    uint32_t line_ticks;
    double rate;
    uint32_t lines;
};

Beam beam_geometry() {
    const Timing t = timing();
    if (!t.valid) return {kFallbackLineTicks, kFallbackRate, kFallbackLines};
    return {2 * t.hlw, t.clock, (t.halflines + 1) / 2};
}

// Video clock ticks since the field began. A time base the guest set back
// before the field start reads as the top of the field.
double beam_ticks(double rate) {
    const int64_t elapsed = static_cast<int64_t>(os_tb_now() - vi_frame_tb);
    if (elapsed <= 0) return 0;
    return double(elapsed) / (double(g_bus_mhz) * 250'000.0) * rate;
}

uint16_t vertical_beam() {
    const Beam b = beam_geometry();
    const uint64_t line = static_cast<uint64_t>(beam_ticks(b.rate) / b.line_ticks);
    return static_cast<uint16_t>(line % b.lines + 1);
}

uint16_t horizontal_beam() {
    const Beam b = beam_geometry();
    return static_cast<uint16_t>(static_cast<uint64_t>(beam_ticks(b.rate)) % b.line_ticks + 1);
}

bool debug_log_on() {
    static const bool on = env_diagnostic(EnvDiagnostic::kViDebug) != nullptr;
    return on;
}

// The field base addresses are rewritten every frame; logging them is noise.
bool worth_logging(uint32_t offset, uint16_t value) {
    if (offset > 0x2F || reg(offset) == value) return false;
    return offset != 0x1C && offset != 0x1E && offset != 0x24 && offset != 0x26;
}

void hand_over_lines() {
    const uint32_t acv = (reg(kTiming) >> 4) & 0x3FF;
    if (acv == 0) return;
    const bool interlaced = (reg(kDisplayConfig) & 0x4) == 0;
    video_set_lines(interlaced ? acv * 2 : acv);
}

void hand_over_xfb() {
    const uint16_t high = reg(kTopXfbHigh);
    uint32_t address = (uint32_t(high & 0xFF) << 16) | reg(kTopXfbLow);
    if (high & 0x1000) address <<= 5;  // given in 32-byte units
    video_set_xfb(address);
}

}  // namespace

uint16_t vi_read(uint32_t offset) {
    offset &= ~1u;
    if (offset >= kRegisterCount * 2 || offset == kReadsZero) return 0;
    if (offset == kVerticalBeam) return vertical_beam();
    if (offset == kHorizontalBeam) return horizontal_beam();
    return reg(offset);
}

void vi_write(uint32_t offset, uint16_t value) {
    offset &= ~1u;
    // Nothing lives past the last register; the block ignores such writes.
    if (offset >= kRegisterCount * 2) return;
    if (offset == kDisplayConfig) value &= ~0x2;  // reset is a strobe, never held
    if (debug_log_on() && worth_logging(offset, value)) rt_log("vi: %02X = %04X", offset, value);
    reg(offset) = value;
    switch (offset) {
        case kTiming:
        case kDisplayConfig:
            hand_over_lines();
            break;
        case kStride:
            video_set_stride(((value >> 8) & 0x7F) * 32);
            break;
        case kTopXfbHigh:
        case kTopXfbLow:
            hand_over_xfb();
            break;
    }
}

bool vi_interrupt_asserted() {
    for (uint32_t offset : kDisplayInterrupts)
        if ((reg(offset) & (kIrqStatus | kIrqEnable)) == (kIrqStatus | kIrqEnable)) return true;
    return false;
}

void vi_start_frame() { vi_frame_tb = os_tb_now(); }

int64_t hw_vi_field_period() {
    std::lock_guard lock(g_hw);
    const Timing t = timing();
    return t.valid ? static_cast<int64_t>(t.field * 1e9) : kNtscFieldNs;
}

void hw_vi_retrace() {
    std::lock_guard lock(g_hw);
    vi_start_frame();
    // Every enabled display interrupt fires once per field, whatever line it names.
    bool raise = false;
    for (uint32_t offset : kDisplayInterrupts) {
        if (reg(offset) & kIrqEnable) {
            reg(offset) |= kIrqStatus;
            raise = true;
        }
    }
    if (g_gamecube && si_retrace_poll()) raise = true;
    if (raise) os_raise();
    video_retrace();
}

void hw_vi_preset(bool pal) {
    if (!pal) return;
    // The PAL console's state at boot: PAL format enabled, display interrupts 0 and 1 on.
    reg(kTiming) = 0x0006;
    reg(kDisplayConfig) = 0x0101;
    reg(kDisplayInterrupts[0]) = 0x1107;
    reg(kDisplayInterrupts[0] + 2) = 0x01AE;
    reg(kDisplayInterrupts[1]) = 0x1001;
    reg(kDisplayInterrupts[1] + 2) = 0x0001;
}

// The GX FIFO as the CPU sees it: bursts land in guest memory at the write
// pointer and go straight to the parser, unless a CP breakpoint holds them
// back; the CP and PE registers and the interrupts they raise.
#include "gx/command_processor.h"

#include <algorithm>
#include <cinttypes>
#include <cstring>
#include <iterator>
#include <utility>

#include "gx/efb_copies.h"
#include "gx/gx.h"
#include "gx/gx_bus.h"
#include "gx/gx_registers.h"
#include "gx/gx_state.h"
#include "gx/guest_ram.h"
#include "gx/record_writer.h"
#include "gx/render_records.h"
#include "hw/hw_lock.h"
#include "hw/registers.h"
#include "runtime/env_diagnostics.h"
#include "runtime/guest_memory.h"
#include "runtime/log.h"
#include "runtime/time_base.h"
#include "video/video_handover.h"

GxState* g_gx = new GxState;  // gx_start replaces it

namespace {

using namespace cpreg;
using namespace pereg;
using pififoreg::kAddressBits;
using pififoreg::kWrapFlag;

// The mask drops the lowest bit, so either byte's offset reaches its halfword, and confines the
// index to the register range.
uint16_t reg(uint32_t offset) { return g_gx->cp_reg16[(offset & kLastOffset & ~1u) / 2]; }
uint16_t control() { return reg(kControl); }
// 32-bit quantities sit in two 16-bit registers, the low half first and the high half, cut to its
// valid bits, two bytes on.
uint32_t pair(uint32_t low_offset) { return uint32_t(reg(low_offset + 2) & kPairHighMask) << 16 | reg(low_offset); }
uint32_t high_watermark() { return pair(kHighWatermark); }
uint32_t low_watermark() { return pair(kLowWatermark); }
uint32_t breakpoint() { return pair(kBreakpoint); }
uint64_t held_bytes() { return 32 * uint64_t{g_gx->held.size()}; }

// Nothing held means the parser has caught up, so reading stands where writing does; otherwise it
// stands at the oldest held burst.
uint32_t read_pointer() {
    return g_gx->held.empty() ? g_gx->pi_wptr & ~kWrapFlag : g_gx->held.front().address;
}

bool breakpoint_armed() { return (control() & (kReadEnable | kBreakpointEnable)) == (kReadEnable | kBreakpointEnable); }
bool at_breakpoint() { return breakpoint_armed() && read_pointer() == breakpoint(); }
// A high watermark of zero turns the overflow check off; without that test the first held burst
// would overflow.
bool above_high_watermark() { return high_watermark() != 0 && held_bytes() > high_watermark(); }
bool below_low_watermark() { return held_bytes() < low_watermark(); }

// Parses as much of `stream` as is complete; an incomplete tail waits for
// the next burst.
void consume() {
    std::vector<uint8_t>& s = g_gx->stream;
    size_t at = 0;
    while (at < s.size() && !g_gx->desync) {
        const size_t used = parse(s.data() + at, s.size() - at, false);
        if (used == 0) {
            --g_gx->st[kStCommands];  // the attempt was counted
            break;
        }
        at += used;
    }
    // After a desync no later command boundary can be found, so the rest of the stream is dropped,
    // not kept for a retry.
    if (g_gx->desync) at = s.size();
    s.erase(s.begin(), s.begin() + static_cast<ptrdiff_t>(at));
}

void accept(const uint8_t* bytes) {
    if (g_gx->desync) return;
    g_gx->stream.insert(g_gx->stream.end(), bytes, bytes + 32);
    consume();
}

// Feeds held bursts to the parser up to the breakpoint.
void gp_run() {
    std::deque<HeldBurst>& held = g_gx->held;
    if (!(control() & kReadEnable) || held.empty()) return;
    size_t done = 0;
    for (; done < held.size(); ++done) {
        // Tested before parsing, so the burst at the breakpoint stays in front and at_breakpoint()
        // turns true. With bursts at 0x1000, 0x1020 and 0x1040 and the breakpoint at 0x1040, two
        // are parsed and the third remains.
        if (breakpoint_armed() && held[done].address == breakpoint()) break;
        accept(held[done].bytes);
    }
    held.erase(held.begin(), held.begin() + static_cast<ptrdiff_t>(done));
}

void store16(uint32_t offset, uint16_t value) {
    if (offset > kLastOffset) return;
    g_gx->cp_reg16[offset / 2] = value;
    // These registers can release held bursts or change an interrupt condition. The parser runs
    // first because gx_irq judges by what is still held.
    if (offset == kControl || offset == kBreakpoint || offset == kBreakpoint + 2) {
        if (!g_gx->held.empty()) gp_run();
        os_raise();
    }
}

uint16_t read16(uint32_t offset) {
    offset &= ~1u;
    const uint32_t wptr = g_gx->pi_wptr;
    switch (offset) {
    case kStatus:
        // Status is worked out from the held queue on every read rather than stored, so it cannot
        // go stale; both idle bits are reported unconditionally.
        return uint16_t((above_high_watermark() ? kStatusOverflow : 0) | (below_low_watermark() ? kStatusUnderflow : 0) |
                        kStatusReadIdle | kStatusCommandIdle | (at_breakpoint() ? kStatusBreakpoint : 0));
    case kDistance: return uint16_t(held_bytes());
    case kDistance + 2: return uint16_t(held_bytes() >> 16);
    case kWritePointer: return uint16_t(wptr);
    case kWritePointer + 2: return uint16_t((wptr & kAddressBits) >> 16);
    case kReadPointer: return uint16_t(read_pointer());
    case kReadPointer + 2: return uint16_t(g_gx->held.empty() ? (wptr & kAddressBits) >> 16 : read_pointer() >> 16);
    }
    return offset > kLastOffset ? 0 : reg(offset);
}

}  // namespace

void gx_start(bool renderer) {
    GxState* fresh = new GxState;
    fresh->video = renderer;
    fresh->rec.reserve(2u << 20);
    // Diagnostic settings are read once per run.
    if (const char* frame = env_diagnostic(EnvDiagnostic::kGxTrace)) fresh->trace_want = strtol(frame, nullptr, 10);
    if (const char* dir = env_diagnostic(EnvDiagnostic::kTexDump)) fresh->dump_dir = dir;
    if (const char* min = env_diagnostic(EnvDiagnostic::kTexDumpMin)) fresh->dump_min_texels = strtol(min, nullptr, 10);
    // The new state is complete before it is swapped in, and the old one is freed here: pointers
    // or references into it must not outlive this call.
    delete std::exchange(g_gx, fresh);
    g_graphics_handover_due = false;  // nothing recorded yet
    g_efb_peek = gx_efb_peek;
}

void gx_init() { gx_start(video_enabled()); }

// Stores the burst in guest memory, then parses it, queues it or leaves it there. Parsing and
// queueing take 32 bytes whatever `length` says, so `bytes` must hold that many.
void gx_pipe_burst(const uint8_t* bytes, int length) {
    GxState& g = *g_gx;
    // Taken before the pointer moves, since the breakpoint is compared with where a burst starts.
    const uint32_t address = g.pi_wptr & ~kWrapFlag;
    uint32_t ptr = g.pi_wptr;
    const uint32_t end = g.pi_end & kAddressBits;
    for (int done = 0; done < length;) {
        // Store up to the end of the ring at once; the pointer wraps there.
        const uint32_t at = ptr & kAddressBits;
        uint32_t n = uint32_t(length - done);
        // With 16 bytes left before the end, a 32-byte burst puts 16 there and 16 at the base. An
        // end of zero means no ring, and the pointer just runs on.
        if (end && at < end) n = std::min(n, end - at);
        // Bytes outside RAM are not stored, yet the pointer advances and the burst still goes on
        // to the parser.
        if (gx_in_ram(at, n)) memcpy(gx_ram(at), bytes + done, n);
        done += int(n);
        ptr = (ptr & kWrapFlag) | ((at + n) & kAddressBits);
        if (end && (ptr & kAddressBits) == end) ptr = (g.pi_base & kAddressBits) | kWrapFlag;
    }
    g.pi_wptr = ptr;
    // Unless reading and the link are both enabled, the burst stays in memory only: neither parsed
    // nor held.
    if ((control() & (kReadEnable | kGpLink)) != (kReadEnable | kGpLink)) return;
    const bool stopped = breakpoint_armed() && address == breakpoint();
    // Once anything is held, later bursts must queue behind it even if their own address is no
    // breakpoint, or commands would be parsed out of order.
    if (g.held.empty() && !stopped) return accept(bytes);
    HeldBurst burst{address, {}};
    memcpy(burst.bytes, bytes, 32);
    g.held.push_back(burst);
    // `told` keeps the log to the first overflow instead of one line per burst.
    if (above_high_watermark() && !g.told) {
        g.told = true;
        rt_log("gx: the FIFO filled up behind a breakpoint (%u bytes held): the writer waits",
               static_cast<unsigned>(held_bytes()));
    }
    if (at_breakpoint() || above_high_watermark()) os_raise();
}

uint32_t gx_pi_fifo_read(uint32_t offset) {
    if (offset == pififoreg::kBase) return g_gx->pi_base;
    if (offset == pififoreg::kEnd) return g_gx->pi_end;
    return g_gx->pi_wptr;
}

void gx_pi_fifo_write(uint32_t offset, uint32_t value) {
    value &= ~pififoreg::kBurstAlign;
    if (offset == pififoreg::kBase) g_gx->pi_base = value;
    else if (offset == pififoreg::kEnd) g_gx->pi_end = value;
    else if (offset == pififoreg::kWritePointer) g_gx->pi_wptr = value;
}

uint32_t gx_cp_read(uint32_t offset, int size) {
    if (size == 4) {
        // The halfword at the lower offset fills the upper 16 bits, so a pair reads with its low
        // half on top: with one burst held, a 32-bit read at kDistance gives 0x00200000.
        const uint32_t high = read16(offset);  // the high half first, in a fixed order
        return high << 16 | read16(offset + 2);
    }
    return read16(offset);
}

void gx_cp_write(uint32_t offset, uint32_t value, int size) {
    if (size == 4) {
        store16(offset, uint16_t(value >> 16));
        store16(offset + 2, uint16_t(value));
    } else {
        store16(offset & ~1u, uint16_t(value));
    }
}

uint32_t gx_pe_read(uint32_t offset, int) {
    if (offset == kInterrupt) return g_gx->pe_ctrl;
    if (offset == kTokenValue) return g_gx->pe_token;
    return 0;
}

void gx_pe_write(uint32_t offset, uint32_t value, int) {
    if (offset != kInterrupt) return;
    // Enables take the value; a status bit is cleared by writing 1 to it.
    constexpr uint16_t kEnables = kTokenEnable | kFinishEnable, kStatuses = kTokenStatus | kFinishStatus;
    // An old status bit survives only where the value has a 0, so writing back a value just read
    // clears the statuses it showed.
    g_gx->pe_ctrl = uint16_t((value & kEnables) | (g_gx->pe_ctrl & kStatuses & ~value));
}

// Causes are recomputed from current state. The CP cause falls away once its condition ends, while
// a PE cause lasts until gx_pe_write clears its status or enable.
uint32_t gx_irq() {
    const uint16_t pe = g_gx->pe_ctrl;
    uint32_t cause = 0;
    if ((pe & kTokenEnable) && (pe & kTokenStatus)) cause |= kCausePeToken;
    if ((pe & kFinishEnable) && (pe & kFinishStatus)) cause |= kCausePeFinish;
    const uint16_t c = control();
    if (((c & kBreakpointIrq) && at_breakpoint()) || ((c & kOverflowIrq) && above_high_watermark()) ||
        ((c & kUnderflowIrq) && below_low_watermark()))
        cause |= kCauseCp;
    return cause;
}

void gx_token(uint32_t value, bool interrupt) {
    g_gx->pe_token = uint16_t(value);
    if (!interrupt) return;
    g_gx->pe_ctrl |= kTokenStatus;
    os_raise();
}

void gx_draw_done() {
    // With a renderer, the finish status waits until replay reaches this record and calls
    // gx_draw_done_reached; without one, drawing counts as finished at once.
    if (g_gx->video) {
        put(MarkRecord{kRecDrawDone});
        mark_handover();
        return;
    }
    g_gx->pe_ctrl |= kFinishStatus;
    ++g_gx->st[kStDrawDone];
    os_raise();
}

void gx_draw_done_reached() {
    // Called from the video thread, so it must take the hardware lock before touching state the
    // guest thread changes.
    hw_run_locked([] {
        g_gx->pe_ctrl |= kFinishStatus;
        ++g_gx->st[kStDrawDone];
        os_raise();
    });
}

void gx_submit_pending() { submit_record(true); }

void gx_report() {
    uint64_t s[kStatCount];
    std::copy(std::begin(g_gx->st), std::end(g_gx->st), s);
    // Values are printed by position, so the text must follow the order of the kSt indices.
    rt_log("gx: %" PRIu64 " commands, %" PRIu64 " draws (%" PRIu64 " vertices), %" PRIu64 " display lists, %" PRIu64
           " EFB copies (%" PRIu64 " frames), %" PRIu64 " draw-done, %" PRIu64 " texture uploads, %" PRIu64
           " EFB peeks (%" PRIu64 " read-backs)",
           s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7], s[8], s[9]);
}

// Only sets an atomic flag, so any thread may call it without the lock; trace_file() consumes it.
void gx_trace_next_frame() { g_gx->trace_next = true; }

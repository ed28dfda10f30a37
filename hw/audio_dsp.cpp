// The DSP as the game sees it from outside: two mailboxes and a control
// register in front of a state machine that answers the boot hand-shake and
// hands each AX command list to the host mixer; ARAM and its DMA; and the
// audio interface, whose DMA blocks are paced on the host clock and held back
// (50 ms at most) until the AX frame that belongs to them has been mixed.
#include "hw/audio_dsp.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <new>
#include <vector>

#include "audio/audio.h"
#include "hw/device_clock.h"
#include "hw/dsp_registers.h"
#include "hw/register_storage.h"
#include "hw/registers.h"
#include "runtime/console.h"
#include "runtime/diagnostics.h"
#include "runtime/env_diagnostics.h"
#include "runtime/guest_memory.h"
#include "runtime/log.h"
#include "runtime/ppc_interface.h"
#include "runtime/time_base.h"

namespace {

using namespace dspreg;
using aireg::kDma32kHz;
using aireg::kNotStored;
using aireg::kPlay;
using aireg::kResetCount;

constexpr uint32_t kMailBootAck = 0x8071FEED;
constexpr uint32_t kMailInitAck = 0x80544348;
constexpr uint32_t kMailAxRunning = 0xDCD10000;
constexpr uint32_t kMailListDone = 0xDCD10002;
constexpr uint32_t kMailAxIgnored = 0xCDD10003;
constexpr int kBootMails = 10;

constexpr size_t kAramSize = 0x1000000;
constexpr int64_t kAramNsPerBlock = 506;  // per 32 bytes, and once more per transfer

constexpr int64_t kFrameWaitLimit = 50'000'000;
constexpr int64_t kRepoll = 250'000;
constexpr int64_t kLateLimit = 100'000'000;
constexpr uint64_t kDirectAfter = 40;     // stale blocks in a row before the clock alone paces
constexpr uint32_t kBigBlock = 2048;      // longer blocks are never held back

enum Ucode { kBootRom, kInitCode, kAx };

const bool g_dbg = env_diagnostic(EnvDiagnostic::kDspDebug) != nullptr;

struct Dsp {
    uint16_t cr = 0;
    uint32_t from_cpu = 0;
    std::deque<uint32_t> to_cpu;
    Ucode ucode = kBootRom;
    int boot_mails = 0;
    bool cmdlist_next = false;
    uint64_t frames = 0;      // AX command lists mixed
    int64_t last_list = 0;    // when the last one was, for diagnostics
    uint16_t ar[(kAramDmaLast + 1 - kAramDmaFirst) / 2] = {};
    bool ar_busy = false;
    int64_t ar_done = 0;
};

struct AudioDma {
    bool on = false;
    int64_t period = 0;
    int64_t next = 0;
    int64_t block_start = 0;
    int64_t wait_from = 0;    // 0: not waiting for an AX frame
    int64_t acked = 0;        // the guest last acknowledged the interrupt
    int64_t raised = 0;       // the interrupt was last raised, for diagnostics
    uint64_t frames_then = 0;
    uint64_t stale_run = 0;
    bool big_blocks = false;
    uint64_t dropped = 0;     // blocks dropped for want of their AX frame
    bool outside_logged = false;
};

struct AudioInterface {
    uint32_t cr = 0;
    uint32_t count_base = 0;
    uint64_t start_tb = 0;
};

Dsp g_dsp;

// The ARAM DMA register at `offset` (kAramDmaFirst-kAramDmaLast).
uint16_t& aram_dma_reg(uint32_t offset) { return g_dsp.ar[(offset - kAramDmaFirst) / 2]; }
AudioDma g_dma;
AudioInterface g_ai;

// Page-aligned, so that DMA copies run at the speed of an aligned memcpy.
template <class T>
struct PageAligned {
    using value_type = T;
    PageAligned() = default;
    template <class U>
    PageAligned(const PageAligned<U>&) {}
    T* allocate(size_t n) { return static_cast<T*>(::operator new(n * sizeof(T), std::align_val_t{4096})); }
    void deallocate(T* p, size_t) { ::operator delete(p, std::align_val_t{4096}); }
    bool operator==(const PageAligned&) const = default;
};

std::vector<uint8_t, PageAligned<uint8_t>> g_aram;

// Set while the guest's audio-DMA handler runs; read by the clock thread.
std::atomic<bool> g_in_handler{false};
PPCFunc g_aid_body;

void hle___AIDHandler(PPCContext& ctx) {
    // Nested entries leave the flag to the outer one; unwinding clears it too.
    struct Exit {
        bool was_set;
        ~Exit() {
            if (!was_set) g_in_handler.store(false);
        }
    } exit{g_in_handler.exchange(true)};
    g_aid_body(ctx);
}

void queue_mail(uint32_t mail) {
    g_dsp.to_cpu.push_back(mail);
    const bool interrupt = mail == kMailAxRunning || mail == kMailListDone;
    if (interrupt) g_dsp.cr |= kDspInt;
    if (g_dbg) rt_log("dsp: -> cpu %08X%s", mail, interrupt ? " (interrupt)" : "");
}

void ax_mail(uint32_t mail) {
    if (g_dsp.cmdlist_next) {
        g_dsp.cmdlist_next = false;
        ax_command_list(mail);
        ++g_dsp.frames;
        g_dsp.last_list = device_now();
        queue_mail(kMailListDone);
    } else if ((mail >> 16) == 0xBABE) {
        g_dsp.cmdlist_next = true;  // the low half, the list's length, is not needed
    } else if (mail != kMailAxIgnored) {
        rt_log("dsp: AX mail %08X", mail);
    }
}

void cpu_mail(uint16_t low) {
    g_dsp.from_cpu = (g_dsp.from_cpu & 0xFFFF0000) | low;
    const uint32_t mail = g_dsp.from_cpu | 0x80000000;
    if (g_dbg) rt_log("dsp: <- cpu %08X (micro-code %d)", mail, g_dsp.ucode);
    switch (g_dsp.ucode) {
    case kAx:
        ax_mail(mail);
        break;
    case kInitCode:
        rt_log("dsp: mail %08X to the init code", mail);
        break;
    case kBootRom:
        if (++g_dsp.boot_mails == kBootMails) {
            g_dsp.ucode = kAx;
            g_dsp.cmdlist_next = false;
            queue_mail(kMailAxRunning);
        }
        break;
    }
    // Consumed at once: a guest polling the high half sees the mailbox empty.
    g_dsp.from_cpu &= ~0x80000000u;
}

void control_write(uint16_t value) {
    const uint16_t old = g_dsp.cr;
    if (g_dbg) rt_log("dsp: control %04X -> %04X", old, value);
    if (value & old & kAudioDmaInt) g_dma.acked = device_now();
    g_dsp.cr = (((value & kAckBits) ^ (kAckBits | kAramBusy)) & old) | (value & kWrittenBits);
    if (value & kReset) {
        g_dsp.ucode = kBootRom;
        g_dsp.to_cpu.clear();
    }
    if (!(value & kInitSelect)) {
        g_dsp.ucode = kInitCode;
        g_dsp.cr &= ~kInitRunning;
    }
    if ((old & kHalt) && !(g_dsp.cr & kHalt)) {
        if (g_dsp.ucode == kInitCode) {
            queue_mail(kMailInitAck);
        } else if (g_dsp.ucode == kBootRom) {
            queue_mail(kMailBootAck);
            g_dsp.boot_mails = 0;
        }
    }
}

// Byte-for-byte the same as copying one byte at a time with the ARAM address
// wrapping: each piece ends at the wrap, and later pieces overwrite earlier
// ones in the order a byte loop would.
void aram_copy(uint32_t main, uint32_t aram_address, uint32_t count, bool to_main) {
    uint8_t* mem = g_mem + kMem1Base + main;
    size_t left = std::min<size_t>(count, kMem1Size - main);
    size_t pos = aram_address & (g_aram.size() - 1);
    while (left != 0) {
        const size_t n = std::min(left, g_aram.size() - pos);
        if (to_main) std::memcpy(mem, &g_aram[pos], n);
        else std::memcpy(&g_aram[pos], mem, n);
        mem += n;
        left -= n;
        pos = 0;
    }
}

void aram_dma_start() {
    if (g_aram.empty()) {
        g_dsp.cr |= kAramInt;
        return;
    }
    const uint32_t count = (uint32_t{aram_dma_reg(kAramCountHigh)} << 16 | aram_dma_reg(kAramCountLow)) & 0x7FFFFFE0;
    const uint32_t main = (uint32_t{aram_dma_reg(kAramMainHigh)} << 16 | aram_dma_reg(kAramMainLow)) & 0x01FFFFE0;
    if (count != 0 && main < kMem1Size) {
        const uint32_t aram_address = (uint32_t{aram_dma_reg(kAramAddressHigh)} << 16) + aram_dma_reg(kAramAddressLow);
        aram_copy(main, aram_address, count, aram_dma_reg(kAramCountHigh) & kAramToMain);
    }
    // The copy is done; only the interrupt waits for the transfer's time.
    aram_dma_reg(kAramCountHigh) &= kAramToMain;
    aram_dma_reg(kAramCountLow) = 0;
    g_dsp.ar_busy = true;
    g_dsp.ar_done = device_now() + kAramNsPerBlock * (count / 32) + kAramNsPerBlock;
    g_dsp.cr |= kAramBusy;
}

uint32_t audio_dma_length() { return hw_storage_read(kDspBase + kAudioDmaControl, 2) & kAudioDmaLength; }

void audio_summary(bool played, int64_t now) {
    static const bool on = env_diagnostic(EnvDiagnostic::kAudioSummary) != nullptr;
    if (!on) return;
    static uint32_t played_count, dropped_count;
    static int64_t since;
    if (since == 0) since = now;
    ++(played ? played_count : dropped_count);
    if (now - since < 1'000'000'000) return;
    rt_log("audiosum: played %u dropped %u direct=%d", played_count, dropped_count,
           g_dma.stale_run >= kDirectAfter ? 1 : 0);
    played_count = dropped_count = 0;
    since = now;
}

// A dropped block's report of the guest threads, printed once g_hw is released.
std::atomic<bool> g_threads_report_due{false};

void report_dropped(int64_t now) {
    if (g_dma.dropped++ % 50 == 0)
        rt_log("audio: %llu blocks without a new AX frame", static_cast<unsigned long long>(g_dma.dropped));
    static const bool dbg = env_diagnostic(EnvDiagnostic::kAudioDebug) != nullptr;
    if (!dbg) return;
    const auto ms_since = [now](int64_t t) { return (now - t) / 1e6; };
    rt_log("audio: a block without its AX frame (%.3f s): AI interrupt raised %.1f ms ago, acknowledged "
           "%.1f ms ago, last command list %.1f ms ago; DSP control %04X, %zu mails to the CPU",
           os_tb_now() / (g_bus_mhz * 250'000.0), ms_since(g_dma.raised), ms_since(g_dma.acked),
           ms_since(g_dsp.last_list), g_dsp.cr, g_dsp.to_cpu.size());
    // The guest threads' report takes g_mx, which ranks above g_hw held here.
    g_threads_report_due.store(true, std::memory_order_relaxed);
}

void play_samples(uint32_t len, uint32_t rate) {
    const uint32_t address =
        (hw_storage_read(kDspBase + kAudioDmaAddressHigh, 2) << 16 | hw_storage_read(kDspBase + kAudioDmaAddressLow, 2)) &
        0x1FFFFFE0;
    // A block outside guest memory would read host memory that is not there.
    if (!mem_mapped(kMem1Base + address, len)) {
        if (!g_dma.outside_logged)
            rt_log("audio: DMA block at %08X (%u bytes) outside memory, not played", address, len);
        g_dma.outside_logged = true;
        return;
    }
    audio_play(g_mem + kMem1Base + address, len / 4, rate);
}

void audio_dma_block(int64_t now) {
    const uint32_t len = audio_dma_length() * 32;
    const uint32_t rate = g_ai.cr & kDma32kHz ? 32'000 : 48'000;
    const bool stale = g_dsp.frames == g_dma.frames_then;
    g_dma.stale_run = stale ? g_dma.stale_run + 1 : 0;
    g_dma.big_blocks = len > kBigBlock;
    const bool direct = g_dma.stale_run >= kDirectAfter || g_dma.big_blocks || g_dsp.ucode != kAx;
    const bool play = direct || (!stale && !(g_dsp.cr & kDspInt));
    g_dma.frames_then = g_dsp.frames;
    audio_summary(play, now);
    if (play) play_samples(len, rate);
    else report_dropped(now);
    g_dma.period = static_cast<int64_t>(uint64_t{len} * 1'000'000'000 / (rate * 4));
    g_dma.block_start = now;
    g_dsp.cr |= kAudioDmaInt;
    g_dma.raised = now;
}

void audio_dma_control_write(uint16_t value) {
    const bool start = value & kAudioDmaStart;
    if (start && !g_dma.on) {
        hw_storage_write(kDspBase + kAudioDmaControl, value, 2);
        const int64_t now = device_now();
        audio_dma_block(now);
        g_dma.next = now + g_dma.period;
    }
    g_dma.on = start;
    hw_storage_write(kDspBase + kAudioDmaControl, value, 2);
}

uint16_t audio_dma_blocks_left() {
    if (!g_dma.on || g_dma.period <= 0) return 0;
    const int64_t n = audio_dma_length();
    const int64_t left = n - n * (device_now() - g_dma.block_start) / g_dma.period;
    return static_cast<uint16_t>(std::clamp<int64_t>(left, 0, n));
}

}  // namespace

uint16_t dsp_read(uint32_t offset) {
    switch (offset) {
    case kMailFromCpuHigh:
        return static_cast<uint16_t>(g_dsp.from_cpu >> 16);
    case kMailFromCpuLow:
        return static_cast<uint16_t>(g_dsp.from_cpu);
    case kMailToCpuHigh:
        return g_dsp.to_cpu.empty() ? 0 : static_cast<uint16_t>(g_dsp.to_cpu.front() >> 16 | kMailWaiting);
    case kMailToCpuLow: {
        if (g_dsp.to_cpu.empty()) return 0;
        const uint16_t low = static_cast<uint16_t>(g_dsp.to_cpu.front());
        g_dsp.to_cpu.pop_front();
        return low;
    }
    case kControl:
        return g_dsp.cr;
    case kAramInfo:
        return static_cast<uint16_t>(hw_storage_read(kDspBase + offset, 2) | (g_aram.empty() ? 0 : 1));
    case kAudioDmaBlocksLeft:
        return audio_dma_blocks_left();
    }
    if (offset >= kAramDmaFirst && offset <= kAramDmaLast) return aram_dma_reg(offset);
    return static_cast<uint16_t>(hw_storage_read(kDspBase + offset, 2));
}

void dsp_write(uint32_t offset, uint16_t value) {
    switch (offset) {
    case kMailFromCpuHigh:
        g_dsp.from_cpu = uint32_t{value} << 16 | (g_dsp.from_cpu & 0xFFFF);
        return;
    case kMailFromCpuLow:
        cpu_mail(value);
        return;
    case kControl:
        control_write(value);
        return;
    case kAudioDmaControl:
        audio_dma_control_write(value);
        return;
    }
    if (offset >= kAramDmaFirst && offset <= kAramDmaLast) {
        aram_dma_reg(offset) = value;
        if (offset == kAramCountLow) aram_dma_start();
        return;
    }
    hw_storage_write(kDspBase + offset, value, 2);
}

bool dsp_interrupt_asserted() {
    const uint16_t cr = g_dsp.cr;
    // Each interrupt bit is followed by its mask bit.
    auto both = [cr](uint16_t interrupt, uint16_t mask) { return (cr & (interrupt | mask)) == (interrupt | mask); };
    return both(kAudioDmaInt, kAudioDmaMask) || both(kAramInt, kAramMask) || both(kDspInt, kDspMask);
}

uint32_t ai_control_read() { return g_ai.cr; }

void ai_control_write(uint32_t value) {
    if ((value & kPlay) && !(g_ai.cr & kPlay)) g_ai.start_tb = os_tb_now();
    if (!(value & kPlay) && (g_ai.cr & kPlay)) g_ai.count_base = ai_samples();
    if (value & kResetCount) {
        g_ai.count_base = 0;
        g_ai.start_tb = os_tb_now();
    }
    g_ai.cr = value & ~kNotStored;
}

uint32_t ai_samples() {
    if (!(g_ai.cr & kPlay)) return g_ai.count_base;
    // 48 kHz whatever the DMA rate.
    const uint64_t ticks_per_second = uint64_t{g_bus_mhz} * 250'000;
    return g_ai.count_base + static_cast<uint32_t>((os_tb_now() - g_ai.start_tb) * 48'000 / ticks_per_second);
}

void audio_dma_print_reports() {
    if (g_threads_report_due.exchange(false, std::memory_order_relaxed)) os_report_running(10);
}

int64_t ai_tick() {
    const int64_t now = device_now();
    if (!g_dma.on || g_dma.period <= 0) return now + kDeviceIdleHorizon;
    if (now < g_dma.next) return g_dma.next;

    // Hold the block until the guest's AX frame for it is mixed and its mail taken.
    bool ready = true;
    if (g_dsp.ucode == kAx && g_dma.stale_run < kDirectAfter && !g_dma.big_blocks)
        ready = g_dsp.frames != g_dma.frames_then && !(g_dsp.cr & kDspInt);
    if (g_dma.wait_from == 0) g_dma.wait_from = now;
    const bool may_wait = now - g_dma.wait_from < kFrameWaitLimit;
    if (may_wait && !ready) return now + kRepoll;

    int64_t next;
    if (ready) {
        if (may_wait && g_in_handler.load()) return now + kRepoll;
        const int64_t release = std::max(g_dma.block_start, g_dma.acked) + g_dma.period / 2;
        if (now < release) return release;
        g_dma.wait_from = 0;
        audio_dma_block(now);
        next = g_dma.next + g_dma.period;
        if (now - next > kLateLimit) next = now + g_dma.period;
    } else {
        g_dma.wait_from = 0;
        audio_dma_block(now);
        next = now + g_dma.period;
    }
    g_dma.next = next;
    os_raise();
    return next;
}

int64_t ar_tick() {
    const int64_t now = device_now();
    if (g_dsp.ar_busy) {
        if (now < g_dsp.ar_done) return g_dsp.ar_done;
        g_dsp.ar_busy = false;
        g_dsp.cr = (g_dsp.cr & ~kAramBusy) | kAramInt;
        os_raise();
    }
    return now + kDeviceIdleHorizon;
}

uint8_t aram_read(uint32_t address) {
    return g_aram.empty() ? 0 : g_aram[address & (g_aram.size() - 1)];
}

const uint8_t* aram_bytes(uint32_t& mask) {
    mask = g_aram.empty() ? 0 : static_cast<uint32_t>(g_aram.size() - 1);
    return g_aram.empty() ? nullptr : g_aram.data();
}

// Also returns every register this block models to its power-on state.
void dsp_init() {
    g_dsp = Dsp{};
    g_dma = AudioDma{};
    g_ai = AudioInterface{};
    g_in_handler.store(false);
    if (g_gamecube) g_aram.assign(kAramSize, 0);
    else g_aram.clear();
    g_aid_body = ppc_hook("__AIDHandler", hle___AIDHandler);
}

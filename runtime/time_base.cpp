/*
 * Derives guest time from the host's steady clock: ticks since g_t0 plus an offset that guest
 * writes adjust. The decrementer is not counted down but stored as a deadline on that time base,
 * so reads compute what is left and writes move the deadline. Writes hold g_clock_mx and kick the
 * clock thread, which has to recompute its wake-up.
 */
#include "runtime/time_base.h"

#include <atomic>

#include "platform/steady_clock.h"
#include "runtime/console.h"
#include "runtime/ppc_interface.h"

RankedPlainMutex g_clock_mx{LockRank::kClock, "g_clock_mx"};
uint64_t g_dec_deadline;
uint8_t g_dec_armed;
AutoResetEvent& g_kick_event = *new AutoResetEvent;
AutoResetEvent& g_idle_event = *new AutoResetEvent;
uint8_t g_idle_waiting;
uint32_t g_ppc_pending;

namespace {

int64_t g_t0;
std::atomic<int64_t> g_tb_offset{0};
std::atomic<uint8_t> g_kick{0};

// The decrementer is due now: wake whoever idles.
void raise_if_due(uint64_t tb) {
    g_clock_mx.assert_held("raise_if_due");
    if (g_dec_armed && tb >= g_dec_deadline) os_raise();
}

}  // namespace

// g_t0 is a plain variable, so this must run before other threads read the time base.
void time_base_start() { g_t0 = steady_ns(); }

uint64_t os_tb_now() {
    const uint64_t e = static_cast<uint64_t>(steady_ns() - g_t0);
    const uint64_t mhz = g_bus_mhz;
    // Split so that e * mhz cannot overflow: e * mhz / 4000, rounded down.
    return g_tb_offset.load(std::memory_order_relaxed) + mhz * (e / 4000) + (mhz * (e % 4000)) / 4000;
}

unsigned long long ppc_timebase() { return os_tb_now(); }

int64_t tb_ticks_to_ns(int64_t ticks) { return ticks * 4000 / static_cast<int64_t>(g_bus_mhz); }

void clock_kick() {
    g_kick.exchange(1);
    g_kick_event.signal();
}

bool clock_take_kick() { return g_kick.exchange(0) != 0; }

void os_raise() {
    // The pending flag is set before the waiting flag is read, so a thread that announces its wait
    // first and then checks pending cannot miss both.
    std::atomic_ref<uint32_t>(g_ppc_pending).exchange(1);
    if (std::atomic_ref<uint8_t>(g_idle_waiting).load()) g_idle_event.signal();
}

void ppc_mttb(int upper, unsigned value) {
    const uint64_t tb = os_tb_now();
    const uint64_t wanted = upper ? (uint64_t{value} << 32) | (tb & 0xFFFFFFFFu)
                                  : (tb & 0xFFFFFFFF00000000ull) | value;
    std::lock_guard lock(g_clock_mx);
    g_tb_offset.fetch_add(static_cast<int64_t>(wanted - tb));
    g_dec_deadline += wanted - tb;  // the decrementer keeps its remaining time
    clock_kick();
}

void ppc_mtdec(unsigned value) {
    std::lock_guard lock(g_clock_mx);
    const uint64_t tb = os_tb_now();
    if (static_cast<int32_t>(value) >= 0) {
        // The exception comes when the count passes from 0 to -1.
        g_dec_deadline = tb + value + 1;
        std::atomic_ref<uint8_t>(g_dec_armed).store(1, std::memory_order_relaxed);
    } else {
        // A negative write fires at once if the old count was still running.
        const int32_t left = static_cast<int32_t>(static_cast<uint32_t>(tb) - static_cast<uint32_t>(g_dec_deadline));
        std::atomic_ref<uint8_t>(g_dec_armed).store(left < 0, std::memory_order_relaxed);
        // With the deadline at tb, a decrementer read at this tick yields -1, and raise_if_due
        // below fires if still armed.
        g_dec_deadline = tb;
    }
    clock_kick();
    raise_if_due(tb);
}

unsigned ppc_mfdec() {
    std::lock_guard lock(g_clock_mx);
    // The -1 undoes the +1 in ppc_mtdec: writing 100 and reading at the same tick returns 100.
    return static_cast<uint32_t>(g_dec_deadline - os_tb_now() - 1);
}

// The clock thread: retraces, device time and the decrementer's deadline.
#include <algorithm>

#include "platform/host_thread_start.h"
#include "platform/precise_wait.h"
#include "platform/steady_clock.h"
#include "platform/thread_name.h"
#include "runtime/console_devices.h"
#include "runtime/log.h"
#include "runtime/time_base.h"

namespace {

// The tail of each wait is spent yielding: sleeps wake a little late, yields do not.
constexpr int64_t kClockMargin = 200'000;
constexpr int64_t kSleepSlack = 100'000;

void wait_until(int64_t wake) {
    for (;;) {
        const int64_t now = steady_ns();
        if (now >= wake || clock_take_kick()) return;
        const int64_t left = wake - now;
        if (left > kClockMargin + kSleepSlack)
            g_kick_event.wait_for_ns(left - kClockMargin);
        else
            yield_processor();
    }
}

constexpr size_t kClockStackBytes = 8 << 20;

[[noreturn]] void clock_main(void*) {
    name_this_thread("clock");
    precise_wait_prepare_thread();
    int64_t next_retrace = steady_ns() + g_devices.vi_field_period();
    for (;;) {
        const int64_t t = steady_ns();
        if (t >= next_retrace) {
            g_devices.vi_retrace();
            next_retrace += g_devices.vi_field_period();
            if (next_retrace <= t) next_retrace = t + g_devices.vi_field_period();  // no catching up
        }
        int64_t wake = std::min(g_devices.tick(), next_retrace);
        {
            std::lock_guard lock(g_clock_mx);
            if (g_dec_armed) {
                const int64_t remaining = static_cast<int64_t>(g_dec_deadline - os_tb_now());
                if (remaining <= 0)
                    os_raise();
                else
                    wake = std::min(wake, t + tb_ticks_to_ns(std::min<int64_t>(remaining, int64_t{1} << 40)));
            }
        }
        wait_until(wake);
    }
}

}  // namespace

void clock_start() {
    // Started like the guest threads, so a fault on it is reported too.
    if (!platform_start_thread(clock_main, nullptr, kClockStackBytes)) rt_die("cannot create a host thread");
}

// A real clock thread producing NTSC retraces for benchmarks, the idle guest
// thread's way of waiting for them, and a percentile helper.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "hw/hw.h"
#include "hw/hw_clock.h"
#include "hw/hw_lock.h"
#include "hw/video_interface.h"
#include "platform/steady_clock.h"
#include "runtime/console.h"
#include "runtime/time_base.h"
#include "video/video_handover.h"

namespace bench {

constexpr double kNominalNs = 16'683'333;

inline void program_ntsc_timing() {
    // 525 half-lines of 429 ticks at 13.5 MHz; the interrupt wakes the idle thread.
    const std::pair<uint32_t, uint16_t> ntsc[] = {{0x00, 0x0F06}, {0x02, 0x0001}, {0x06, 429}, {0x0C, 24},
                                                  {0x0E, 3},      {0x10, 25},     {0x12, 2},
                                                  {0x30, 0x1001}};  // display interrupt 0 on
    std::lock_guard lock(g_hw);
    for (const auto& [offset, value] : ntsc) vi_write(offset, value);
}

inline void start_clock_once() {
    static std::once_flag once;
    std::call_once(once, [] {
        hw_connect();  // the clock thread reaches the video interface through g_devices
        g_bus_mhz = 162;
        time_base_start();
        program_ntsc_timing();
        clock_start();
    });
}

inline double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    const size_t index = std::min(values.size() - 1, static_cast<size_t>(std::ceil(p * values.size())) - 1);
    return values[index];
}

// Parks like an idle guest thread until a retrace wakes it; returns the
// steady-clock time of the wake-up. The display interrupt is raised before
// the retrace is counted, both under the hardware lock: taking the lock after
// waking waits for the count.
inline int64_t wait_for_retrace(int& seen, benchmark::State& state) {
    for (;;) {
        g_idle_event.wait_for_ns(100'000'000);
        const int64_t now = steady_ns();
        int count;
        {
            std::lock_guard lock(g_hw);
            count = video_retraces();
        }
        if (count == seen) continue;
        if (count != seen + 1) state.SkipWithError("a retrace went by unseen");
        seen = count;
        return now;
    }
}

}  // namespace bench

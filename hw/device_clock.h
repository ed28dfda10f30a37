// The device models' clock: the host's steady clock, or a clock a test
// drives, so timing behaviour is tested exactly whatever the machine's load.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/steady_clock.h"

// How far ahead a model with nothing to do asks to be run again.
constexpr int64_t kDeviceIdleHorizon = 100'000'000;

// The driven time, or negative while the models follow the steady clock.
extern std::atomic<int64_t> g_device_clock_driven;

// Now, in steady-clock nanoseconds, as the models see it.
inline int64_t device_now() {
    const int64_t driven = g_device_clock_driven.load(std::memory_order_relaxed);
    return driven >= 0 ? driven : steady_ns();
}

// Tests: the models see `ns` (not negative) from now on, until the next call.
void device_clock_set(int64_t ns);

// Tests: back to the steady clock.
void device_clock_follow_host();

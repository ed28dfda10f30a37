// The device models' clock driven by a test for the life of this object, so
// timed behaviour is checked exactly whatever the machine's load.
#pragma once

#include <cstdint>

#include "hw/device_clock.h"

class DrivenDeviceClock {
public:
    static constexpr int64_t kStart = 1'000'000'000'000;  // where each test's clock starts

    DrivenDeviceClock() { device_clock_set(kStart); }
    ~DrivenDeviceClock() { device_clock_follow_host(); }
    DrivenDeviceClock(const DrivenDeviceClock&) = delete;
    DrivenDeviceClock& operator=(const DrivenDeviceClock&) = delete;
};

// Moves the driven clock on to `t`; never back.
inline void advance_to(int64_t t) {
    if (t > device_now()) device_clock_set(t);
}

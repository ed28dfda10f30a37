/*
 * One atomic holds both mode and time, so negative times clamp to 0.
 */
#include "hw/device_clock.h"

std::atomic<int64_t> g_device_clock_driven{-1};

void device_clock_set(int64_t ns) { g_device_clock_driven.store(ns < 0 ? 0 : ns, std::memory_order_relaxed); }

void device_clock_follow_host() { g_device_clock_driven.store(-1, std::memory_order_relaxed); }

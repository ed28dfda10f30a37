// What the guest OS services need of the hardware models.
#pragma once

#include <cstdint>

// Advances the device models; returns the steady-clock time (ns) at which
// they next need to run.
int64_t hw_tick();

// A vertical retrace happened.
void hw_vi_retrace();

// Nanoseconds per video field.
int64_t hw_vi_field_period();

// True when an unmasked external interrupt cause is set.
bool hw_external_pending();

// The guest CPU is idle with interrupts on.
void hw_cpu_idle();

// What the guest OS services need of the console's devices. The runtime owns
// this interface and the device models fill it in (hw_connect), so the
// dependency points down: the runtime never calls the models by name. Until
// they are connected every entry stands for a console without devices.
#pragma once

#include <cstdint>

struct ConsoleDevices {
    // Advances the models; returns the steady-clock time (ns) at which they
    // next need to run. Clock thread.
    int64_t (*tick)();
    // A vertical retrace happened. Clock thread.
    void (*vi_retrace)();
    // Nanoseconds per video field.
    int64_t (*vi_field_period)();
    // True when an unmasked external interrupt cause is set. Takes g_hw.
    bool (*external_pending)();
    // The guest CPU is idle with interrupts on.
    void (*cpu_idle)();
    // Hands recorded graphics work on; called by a poll while
    // g_graphics_handover_due is set, without g_hw.
    void (*submit_graphics)();
    // Prints the devices' statistics (the watchdog).
    void (*report)();
};

// Written once before guest code runs, read on every poll.
extern ConsoleDevices g_devices;

// Set by the graphics front end while recorded work waits for its hand-over,
// so the common poll reads a flag instead of calling into the devices. Only
// the running guest thread reads and writes it.
extern bool g_graphics_handover_due;

// The guest's time base and decrementer, derived from the host's steady clock.
#pragma once

#include <cstdint>
#include <mutex>

#include "platform/auto_reset_event.h"
#include "platform/lock_rank.h"

extern RankedPlainMutex g_clock_mx;  // guards the decrementer state and time-base writes
extern uint64_t g_dec_deadline;    // time-base value at which the decrementer fires
extern uint8_t g_dec_armed;        // an exception is still to be raised for the deadline
// Both live for the process, never destroyed: threads wait on them while a
// stop runs the exit handlers.
extern AutoResetEvent& g_kick_event;  // wakes the clock thread to recompute its wake-up
extern AutoResetEvent& g_idle_event;  // wakes a guest thread parked in ppc_idle
extern uint8_t g_idle_waiting;       // a guest thread waits on g_idle_event

// Starts the time base at 0 now.
void time_base_start();

// The current 64-bit time base.
uint64_t os_tb_now();

// Steady-clock nanoseconds for a number of time-base ticks from now.
int64_t tb_ticks_to_ns(int64_t ticks);

// Sets g_ppc_pending and wakes an idle guest thread.
void os_raise();

// Tells the clock thread that the deadline or the time base changed.
void clock_kick();

// Takes a pending kick (clock thread).
bool clock_take_kick();

// Starts the clock thread that drives hardware time.
void clock_start();

// Stops another thread of this process for a moment and copies its
// registers and the top of its stack, for a sampling profiler.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

// The calling thread's kernel id, what `sample_thread` takes.
pid_t this_thread_id();

struct ThreadSample {
    uintptr_t pc = 0;          // instruction pointer
    uintptr_t sp = 0;          // stack pointer; the copy starts here
    size_t stack_bytes = 0;    // bytes copied, up to the end of the stack's mapping
};

// Installs the sampling signal's handler; call once before sampling.
void sampler_install();

// Interrupts thread `tid` with a signal whose handler records its registers
// and copies up to `size` bytes of its stack into `buffer`; the thread goes
// on when the copy is done. False when the thread could not be sampled (it
// has ended, or did not answer within a short time). One sampling thread.
bool sample_thread(pid_t tid, uint8_t* buffer, size_t size, ThreadSample& out);

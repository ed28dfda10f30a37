// Host faults (bad memory accesses, stack overflows) turned into calls of one
// handler, on a stack of their own so that even an overflow can be reported.
#pragma once

#include <cstddef>

struct HostFault {
    enum Kind { kAccess, kStackOverflow } kind;
    void* address;  // the data address that faulted
    bool write;     // the access was a write
};

// The handler runs on the faulting thread's alternate stack. If it returns,
// the fault goes on to the handler installed before (a crash report), or
// takes its default course (the process dies by the signal).
using HostFaultHandler = void (*)(const HostFault&);

// Routes SIGSEGV and SIGBUS to `handler` and prepares the calling thread.
void fault_install(HostFaultHandler handler);

// Routes SIGSEGV and SIGBUS through this file's handler, keeping the handler
// installed before for faults it declines; fault_install does it too. The
// write watch needs it before any handler is given.
void fault_route_signals();

// Gives the calling thread an alternate signal stack unless it has one.
void fault_alt_stack();

// Gives the calling thread an alternate signal stack and records the low end
// of its stack so that overflows are told from other faults.
void fault_prepare_thread(void* stack_low);

// Takes back the calling thread's alternate signal stack; the thread is about
// to end.
void fault_release_thread();

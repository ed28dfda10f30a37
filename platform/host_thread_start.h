// Native threads with large reserved stacks, ready to report their own faults.
#pragma once

#include <cstddef>

// Starts a thread running fn(arg) on a stack of `stack_bytes` reserved (not
// committed) memory with a guard page below it, prepared for fault reports.
// When fn returns the thread ends, and its stacks are freed at a later start.
// False when the system refuses.
bool platform_start_thread(void (*fn)(void*), void* arg, size_t stack_bytes);

// The hardware lock: every register model assumes its caller holds it.
#pragma once

#include <functional>
#include <mutex>

// Recursive: block handlers call back into the bus.
extern std::recursive_mutex g_hw;

// Runs `fn` while holding g_hw; an empty callable throws std::bad_function_call.
void hw_run_locked(const std::function<void()>& fn);

// The hardware lock: every register model assumes its caller holds it; the
// bus and the cause register check it in lock-rank builds.
#pragma once

#include <functional>
#include <mutex>

#include "platform/lock_rank.h"

// Recursive: block handlers call back into the bus.
extern RankedRecursiveMutex g_hw;

// Stops checking builds (KESTREL_LOCK_RANKS) when the calling thread does
// not hold g_hw; `where` names the caller.
inline void hw_assert_held(const char* where) { g_hw.assert_held(where); }

// Runs `fn` while holding g_hw; an empty callable throws std::bad_function_call.
void hw_run_locked(const std::function<void()>& fn);

/*
 * Holds one filter pointer in an atomic and calls it on a controller state when set.
 */
#include "wii/classic_filter.h"

#include <atomic>

namespace {

std::atomic<ClassicFilter> g_filter{nullptr};

}  // namespace

void wpad_set_classic_filter(ClassicFilter filter) { g_filter.store(filter); }

void wpad_filter_classic(int channel, ClassicState& state) {
    // A single load serves both test and call, so a swap to null cannot come between them.
    if (ClassicFilter filter = g_filter.load()) filter(channel, state);
}

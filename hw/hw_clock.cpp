// Hardware time: the step the clock thread runs, idling, and start-up.
#include <algorithm>
#include <limits>
#include <mutex>

#include "gx/gx.h"
#include "hw/audio_dsp.h"
#include "hw/external_bus.h"
#include "hw/hw.h"
#include "hw/hw_clock.h"
#include "hw/hw_lock.h"
#include "hw/register_blocks.h"
#include "hw/video_interface.h"
#include "runtime/console_devices.h"
#include "wii/ios_ipc.h"

RankedRecursiveMutex g_hw{LockRank::kHardware, "g_hw"};

void hw_run_locked(const std::function<void()>& fn) {
    if (!fn) throw std::bad_function_call();
    std::lock_guard lock(g_hw);
    fn();
}

int64_t hw_tick() {
    int64_t next;
    {
        std::lock_guard lock(g_hw);
        // Stays at the maximum when no block has a tick; otherwise the earliest time any block
        // asks for wins.
        next = std::numeric_limits<int64_t>::max();
        for (const RegisterBlock& block : register_blocks())
            if (block.tick) next = std::min(next, block.tick());
    }
    // Runs after the scope above has given up its hold on g_hw, so printing does not lengthen it.
    audio_dma_print_reports();
    return next;
}

void hw_cpu_idle() {
    std::lock_guard lock(g_hw);
    ios_idle();
}

void hw_connect() {
    // Matched to the members of g_devices by position, so the order here matters.
    g_devices = {hw_tick, hw_vi_retrace, hw_vi_field_period, hw_external_pending,
                 hw_cpu_idle, gx_submit_pending, gx_report};
}

void hw_init() {
    hw_connect();
    // One hold covers all three resets, so no other thread taking g_hw sees them half done.
    std::lock_guard lock(g_hw);
    exi_init();
    dsp_init();
    vi_start_frame();
}

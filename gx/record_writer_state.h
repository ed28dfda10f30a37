// The record writer's part of the front end's state (record_writer.h's
// inline writers use the whole state, so the part is declared apart). The
// running guest thread appends under the hardware lock (g_hw); the hand-over
// (submit_record) runs outside it, on the same thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "runtime/console_devices.h"  // g_graphics_handover_due: a hand-over is due

struct GxRecorder {
    std::vector<uint8_t> rec;
    uint64_t rec_total = 0;  // bytes recorded in the run
    int rec_frames = 0;
    size_t draw_hdr = 0;
    int64_t draw_end = -1;
};

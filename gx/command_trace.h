// The command trace's part of the front end's state: which frame is traced
// and its open file, used by the running guest thread under the hardware
// lock (g_hw); `trace_next` is set from any thread.
#pragma once

#include <atomic>
#include <cstdio>

struct GxCommandTrace {
    long trace_want = -1;
    FILE* trace_file = nullptr;
    std::atomic<bool> trace_next{false};
};

// The open file of the frame being traced, or null.
FILE* trace_file();

// The command trace's part of the front end's state: which frame is traced
// and its open file, used by the running guest thread under the hardware
// lock (g_hw); `trace_next` is set from any thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <string>

struct GxCommandTrace {
    long trace_want = -1;
    FILE* trace_file = nullptr;
    std::atomic<bool> trace_next{false};
    // Where the traced frame's records start in the bytes not yet handed
    // over (the writer's `rec`): 0 once a chunk went over during the frame.
    size_t trace_records_from = 0;
};

// The open file of the frame being traced, or null. When the traced frame
// is over, the records it left that were not handed over yet are written
// before the file is closed.
FILE* trace_file();

// The traced frame's records in the chunk about to be handed over, as trace
// lines read back through the record reader; empty while no frame is traced.
// Called by the running guest thread outside the hardware lock.
std::string trace_chunk_lines();
// Writes those lines once the chunk has been handed over (a refused
// hand-over keeps its records, which are traced at the next attempt).
void trace_chunk_handed_over(const std::string& lines);

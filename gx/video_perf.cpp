/*
 * Storage for the profiling counters, zero at start, and their switch.
 */
#include "gx/video_perf.h"

#include "runtime/env_diagnostics.h"

std::atomic<uint64_t> g_vperf[kVideoPerfCount];
bool g_vperf_on = env_diagnostic(EnvDiagnostic::kPerf) != nullptr;

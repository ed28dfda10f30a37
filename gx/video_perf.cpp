#include "gx/video_perf.h"

#include <cstdlib>

std::atomic<uint64_t> g_vperf[kVideoPerfCount];
bool g_vperf_on = std::getenv("PELLAM_PERF") != nullptr;

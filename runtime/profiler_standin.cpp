// Stand-in for the sampling profiler until it exists.
#include "runtime/diagnostics.h"
#include "runtime/log.h"

void os_profile() { rt_log("pellam: PELLAM_PROFILE: the profiler is not available in this build"); }

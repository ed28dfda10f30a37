// PELLAM_AXTRACE=first[:count]: one line per running voice for the frames
// first <= frame < first + count, written to "axtrace.txt".
#pragma once

#include <cstdio>

// The trace file while the current frame is inside the window, else nullptr.
FILE* ax_trace();

// The runner's choices for the Wii system settings.
#pragma once

#include <cstdint>

struct SysconfOptions {
    int32_t aspect = -1;    // -1 not given, 1 for 16:9, 0 for 4:3
    int32_t language = -1;  // -1 not given, else the console's language number
};

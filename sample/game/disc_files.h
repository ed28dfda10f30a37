// Reading a whole file of the disc's root into guest memory.
#pragma once

#include <cstdint>

#include "runtime/ppc_interface.h"

namespace sample {

// Reads file `name` into `destination` (32-byte aligned) when it is there
// and fits in `max` bytes; its length, or 0.
uint32_t read_disc_file(PPCContext& ctx, const char* name, uint32_t destination, uint32_t max);

}  // namespace sample

// Reading a whole file of the disc's root through the drive.
#pragma once

#include <cstdint>

#include "runtime/ppc_interface.h"

// Reads the file `name` into guest memory at `destination` (32-byte aligned,
// `capacity` bytes, a multiple of 32); the name is first written to the
// caller's guest buffer `name_buffer` (32 bytes) for the table search. Returns
// the file's length, or 0 when it is missing, empty or larger than `capacity`.
uint32_t read_disc_file(PPCContext& ctx, uint32_t name_buffer, const char* name, uint32_t destination,
                        uint32_t capacity);

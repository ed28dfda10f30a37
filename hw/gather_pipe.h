// The processor's write-gather pipe: graphics commands in 32-byte bursts.
#pragma once

#include <cstdint>

#include "hw/registers.h"

// True for the addresses the pipe takes.
inline bool is_gather_pipe(uint32_t address) { return (address & 0xFFFFF000u) == kGatherPipeBase; }

// Appends a store's bytes; a full burst goes to the graphics front end.
void gather_write(uint32_t value, int size);

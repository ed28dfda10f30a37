// Reserving address space and committing parts of it.
#pragma once

#include <cstddef>

// Reserves `size` bytes of address space without access rights and without
// charging memory for them; nullptr on failure. Never released.
void* vmem_reserve(size_t size);

// Makes [ptr, ptr + size) of a reservation readable and writable, zero-filled.
bool vmem_commit(void* ptr, size_t size);

// Guest bytes written to a host stream.
#pragma once

#include <cstdint>
#include <cstdio>

// Writes `length` guest bytes from `address` (an uncached-mirror address names
// the same bytes 0x40000000 lower) exactly as they are. The bytes are copied
// through the host, so a range outside guest memory faults as a guest read.
void write_guest_bytes(FILE* stream, uint32_t address, uint32_t length);

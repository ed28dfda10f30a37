// Places a fuzz input in guest memory for targets that read it from there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "runtime/guest_memory.h"

// Writes up to `most` bytes of the input at guest address `at`, first zeroing
// what the previous input left there, so no run sees another's bytes.
// Returns how many bytes were written. One call site per target process.
inline size_t place_input_in_guest(uint32_t at, const uint8_t* data, size_t size, size_t most) {
    static size_t previous = 0;
    const std::vector<uint8_t> clear(previous + 1);
    mem_write(at, clear.data(), previous);
    previous = size < most ? size : most;
    if (previous) mem_write(at, data, previous);
    return previous;
}

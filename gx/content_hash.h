// The content hash that tells changed guest memory from unchanged: a
// word-at-a-time multiply-xorshift chain, then FNV-1a steps for the tail.
#pragma once

#include <cstddef>
#include <cstdint>

uint64_t gx_content_hash(const uint8_t* bytes, size_t length);

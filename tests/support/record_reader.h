// Reads a render record stream back into values the tests can compare.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gx/render_records.h"
#include "gx/vertex_format.h"

struct Record {
    RecordKind kind{};
    uint32_t word = 0;                 // BP: register << 24 | value; binds: texture id or copy address
    uint16_t xf_address = 0;           // XF
    std::vector<uint32_t> xf_words;    // XF
    uint8_t primitive = 0, flags = 0;  // draw
    std::vector<std::vector<GVtx>> batches;  // draw
    uint8_t map = 0;                   // texture records
    uint16_t width = 0, height = 0;    // texture upload
    uint8_t levels = 0;
    std::vector<uint8_t> texels;       // texture upload: every level, RGBA8

    uint8_t bp_register() const { return static_cast<uint8_t>(word >> 24); }
    uint32_t bp_value() const { return word & 0xFFFFFF; }
};

// Splits `bytes` into records; a malformed stream fails the calling test
// and returns what was read before the fault.
std::vector<Record> read_records(const std::vector<uint8_t>& bytes);

// One line per record ("BP 52 004000", "DRAW 90 flags 1 batches 3+3", ...),
// for readable failure messages.
std::string describe(const std::vector<Record>& records);

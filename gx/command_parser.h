// The command parser's part of the front end's state: the three register
// files and the vertex formats decoded from them, changed under the hardware
// lock (g_hw) by the running guest thread; and the parser's entry points.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gx/vertex_format.h"

struct GxRegisterFiles {
    uint32_t cp[256] = {};
    uint32_t bp[256] = {};
    uint32_t bp_mask = 0xFFFFFF;
    uint32_t xf[4184] = {};

    // Decoding plans of the eight vertex formats, valid until the next CP load.
    VtxFmt vtx_fmt[8] = {};
    unsigned vtx_bytes[8] = {};
    uint8_t vtx_fmt_valid = 0;
};

// Interprets the command at p; returns its length or 0 when incomplete.
size_t parse(const uint8_t* p, size_t n, bool in_display_list);
void xf_load(uint32_t address, uint32_t count, const uint8_t* big_endian_words);

// The writer side of the render record stream: appending records, batching
// draws, and handing recorded bytes to the video side.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "gx/gx_state.h"
#include "gx/vertex_format.h"

// Appends a record header (render_records.h) or a value.
template <typename T>
inline void put(T value) {
    std::vector<uint8_t>& rec = g_gx->rec;
    const size_t at = rec.size();
    rec.resize(at + sizeof value);
    memcpy(rec.data() + at, &value, sizeof value);
    g_gx->rec_total += sizeof value;
}

// Appends n zero bytes; returns their offset.
size_t grow(size_t n);

// Appends a draw of `count` vertices, extending the previous draw record when
// nothing came between them and the primitive and layout match, and decodes
// the vertices straight into it.
void record_draw(uint8_t primitive, const VtxFmt& fmt, const uint8_t* data, unsigned count);

// Asks for a hand-over at the next opportunity (when anything is recorded).
void mark_handover();

// Hands the recorded bytes to the video side if a hand-over is due. From a
// poll, a guest thread with external interrupts off never blocks.
void submit_record(bool from_poll);

// Everything the graphics front end keeps, composed of its owners' parts: the
// FIFO and its registers, the three register files, the record writer, the
// texture cache, the EFB copy table and the command trace. One instance lives
// for the run (gx_start makes it).
#pragma once

#include <atomic>
#include <cstdint>

#include "gx/command_parser.h"
#include "gx/command_processor.h"
#include "gx/command_trace.h"
#include "gx/efb_copies.h"
#include "gx/record_writer_state.h"
#include "gx/texture_cache.h"
#include "gx/warn_once.h"

// Statistics counters, in the order the report prints them.
enum GxStat { kStCommands, kStDraws, kStVertices, kStDisplayLists, kStCopies, kStFrames, kStDrawDone,
              kStTextureUploads, kStPeeks, kStReadbacks, kStatCount };

// One statistics counter. It changes under its lock, one writer at a time,
// and the report reads it from another thread (the watchdog's, or the one
// that quits) without that lock, so its value is a relaxed atomic: a plain
// load and store on the host, no read-modify-write.
class GxCounter {
public:
    operator uint64_t() const { return v_.load(std::memory_order_relaxed); }
    GxCounter& operator+=(uint64_t n) {
        v_.store(v_.load(std::memory_order_relaxed) + n, std::memory_order_relaxed);
        return *this;
    }
    GxCounter& operator++() { return *this += 1; }
    GxCounter& operator--() { return *this += ~uint64_t{0}; }

private:
    std::atomic<uint64_t> v_{0};
};

// Each part is declared by the file that owns it, with the lock that guards
// it; the parts' fields keep their names here, so any gx file reads them as
// g_gx->field.
struct GxState : GxFifo, GxRegisterFiles, GxRecorder, GxTextureCache, GxEfbCopies, GxCommandTrace {
    bool video = false;  // a renderer replays what is recorded; set by gx_start, then only read
    GxCounter st[kStatCount];  // g_hw; the peek and read-back counts: peek_mx
    GxWarnings warned;         // g_hw
};

extern GxState* g_gx;

// Hardware-side effects of the parser (the FIFO's owner implements them).
void gx_token(uint32_t value, bool interrupt);
void gx_draw_done();

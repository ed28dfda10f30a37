/*
 * Builds the render record stream in g_gx->rec and moves it to the render queue. record_draw
 * merges consecutive draws into one record with the help of draw_hdr, the offset of the open
 * header, and draw_end, the stream size right after its last batch. A large buffer or
 * mark_handover sets g_graphics_handover_due; submit_record acts on that flag, and sets it again
 * when a poll finds the queue full.
 */
#include "gx/record_writer.h"

#include <string>

#include "gx/command_trace.h"
#include "gx/render_queue.h"
#include "gx/render_records.h"
#include "runtime/ppc_interface.h"
#include "runtime/thread_state.h"
#include "runtime/time_base.h"

namespace {

DrawRecord draw_header() {
    DrawRecord h;
    memcpy(&h, g_gx->rec.data() + g_gx->draw_hdr, sizeof h);
    return h;
}

void put_draw_header(uint8_t primitive) {
    g_gx->draw_hdr = g_gx->rec.size();
    put(DrawRecord{kRecDraw, primitive, 0, 0});
}

bool guest_may_block() {
    return !t_ppc.ctx || (t_ppc.ctx->msr & kMsrEE);
}

bool interrupt_waiting() { return __atomic_load_n(&g_ppc_pending, __ATOMIC_RELAXED) != 0; }

}  // namespace

// The resize may move the buffer, so callers hold offsets, not pointers, across a call.
size_t grow(size_t n) {
    std::vector<uint8_t>& rec = g_gx->rec;
    const size_t at = rec.size();
    rec.resize(at + n);
    g_gx->rec_total += n;
    return at;
}

void record_draw(uint8_t primitive, const VtxFmt& fmt, const uint8_t* data, unsigned count) {
    GxState& g = *g_gx;
    // Any record put after the last draw makes the stream longer than draw_end, which rules out
    // extending.
    const bool extend = g.draw_end >= 0 && g.rec.size() == static_cast<size_t>(g.draw_end) &&
                        draw_header().primitive == primitive;
    if (!extend) put_draw_header(primitive);
    const size_t batch = g.rec.size();
    put(DrawBatch{count});
    const size_t at = grow(size_t{count} * sizeof(GVtx));
    // The layout flags are known only after decoding, so the batch is written before its header
    // can be settled.
    const uint8_t flags = decode_vertices(fmt, data, count, reinterpret_cast<GVtx*>(g.rec.data() + at));
    if (extend && draw_header().flags != flags) {
        // Same primitive, another layout: the batch opens a record of its own.
        const DrawRecord fresh{kRecDraw, primitive, 0, 0};
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&fresh);
        // The batch already lies at the end, so the header is slid in front of it: a batch at
        // offset 500 moves to 507 and the 7-byte header takes its place. The earlier record's
        // count never included this batch and stays right.
        g.rec.insert(g.rec.begin() + static_cast<ptrdiff_t>(batch), bytes, bytes + sizeof fresh);
        g.rec_total += sizeof fresh;
        g.draw_hdr = batch;
    }
    DrawRecord header = draw_header();
    header.flags = flags;
    ++header.batches;
    memcpy(g.rec.data() + g.draw_hdr, &header, sizeof header);
    g.draw_end = static_cast<int64_t>(g.rec.size());
    if (g.rec.size() > kRecordHandoverBytes) g_graphics_handover_due = true;
}

void mark_handover() {
    if (!g_gx->rec.empty()) g_graphics_handover_due = true;
}

void submit_record(bool from_poll) {
    GxState& g = *g_gx;
    if (!g_graphics_handover_due) return;
    g_graphics_handover_due = false;
    const bool may_wait = !from_poll || guest_may_block();
    if (g.rec.empty()) return;
    std::string traced = trace_chunk_lines();
    if (may_wait) {
        while (!video_submit(g.rec, g.rec_frames, 1)) {
            // The guest's interrupt handlers keep running while the renderer catches up.
            if (t_ppc.ctx && interrupt_waiting()) ppc_poll(*t_ppc.ctx);
            // If the records were handed over during the poll, another submit would queue an empty
            // chunk.
            if (g.rec.empty()) return;
            traced = trace_chunk_lines();  // a handler may have recorded more
        }
    } else if (!video_submit(g.rec, g.rec_frames, 0)) {
        // A failed video_submit leaves the buffer as it was, so the records stay and a later call
        // tries again.
        g_graphics_handover_due = true;
        os_raise();
        return;
    }
    trace_chunk_handed_over(traced);
    g.rec_frames = 0;
    // The buffer is now an empty one. A stale draw_end could match its size by chance, and
    // record_draw would then patch a header at an old offset.
    g.draw_end = -1;
}

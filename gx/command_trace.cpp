// The per-frame text trace of the command stream: one frame, chosen by
// PELLAM_GXTRACE or by gx_trace_next_frame, written to gxtrace_<frame>.txt.
// Below the commands come the render records they produced, read back
// through the record reader as each chunk is handed over, so a record is
// traced as the video thread will see it.
#include <cerrno>
#include <cinttypes>
#include <cstring>
#include <span>

#include "gx/command_trace.h"
#include "gx/gx_state.h"
#include "gx/render_records.h"
#include "hw/hw_lock.h"
#include "runtime/log.h"

namespace {

// Appends printf-style text to `out`.
template <typename... Args>
void add(std::string& out, const char* format, Args... args) {
    char line[128];
    const int n = snprintf(line, sizeof line, format, args...);
    if (n > 0) out.append(line, std::min(static_cast<size_t>(n), sizeof line - 1));
}

// One line per record: its kind, its size in bytes and its key fields.
std::string record_lines(std::span<const uint8_t> records, const char* when) {
    std::string out;
    if (records.empty()) return out;
    add(out, "RECORDS %zu bytes %s\n", records.size(), when);
    RecordReader reader(records);
    for (const RecordView& r : reader) {
        switch (r.kind) {
        case kRecBp: {
            const BpRecord bp = r.bp();
            add(out, "REC BP %zu: %02X %06X\n", r.size, unsigned{bp.reg()}, bp.value());
            break;
        }
        case kRecXf: {
            const XfRecord xf = r.xf();
            add(out, "REC XF %zu: %04X %u\n", r.size, unsigned{xf.address}, unsigned{xf.count});
            break;
        }
        case kRecDraw: {
            const DrawRecord draw = r.draw();
            uint64_t vertices = 0;
            for (const DrawBatchView batch : r.batches()) vertices += batch.count;
            add(out, "REC DRAW %zu: %02X flags %X batches %u n %" PRIu64 "\n", r.size, unsigned{draw.primitive},
                unsigned{draw.flags}, uint32_t{draw.batches}, vertices);
            break;
        }
        case kRecTexture: {
            const TextureRecord t = r.texture();
            add(out, "REC TEXTURE %zu: map %u id %08X %ux%u levels %u\n", r.size, unsigned{t.map}, uint32_t{t.id},
                unsigned{t.width}, unsigned{t.height}, unsigned{t.levels});
            break;
        }
        case kRecBindTexture:
        case kRecBindCopy: {
            const BindRecord b = r.bind();
            add(out, "REC BIND %zu: map %u %s %08X\n", r.size, unsigned{b.map},
                r.kind == kRecBindTexture ? "texture" : "copy", uint32_t{b.source});
            break;
        }
        case kRecFrame: add(out, "REC FRAME %zu\n", r.size); break;
        case kRecDrawDone: add(out, "REC DRAWDONE %zu\n", r.size); break;
        }
    }
    if (reader.failed()) add(out, "REC %s\n", reader.fault());
    return out;
}

// The traced frame's records not handed over yet.
std::span<const uint8_t> pending_records(const GxState& g) {
    const std::span<const uint8_t> rec(g.rec);
    return g.trace_records_from <= rec.size() ? rec.subspan(g.trace_records_from) : std::span<const uint8_t>();
}

}  // namespace

FILE* trace_file() {
    GxState& g = *g_gx;
    const long frame = static_cast<long>(g.st[kStFrames]);
    if (!g.trace_file && g.trace_next.exchange(false)) {
        g.trace_want = frame + 1;
        rt_log("gx: tracing frame %ld to gxtrace_%ld.txt", g.trace_want, g.trace_want);
    }
    if (g.trace_want < 0) return nullptr;
    if (frame > g.trace_want) {
        if (g.trace_file) {
            // A trace line is due before its command records anything: what
            // is recorded now is the traced frame's.
            fputs(record_lines(pending_records(g), "at the frame's end").c_str(), g.trace_file);
            fclose(g.trace_file);
        }
        g.trace_file = nullptr;
        g.trace_want = -1;
        return nullptr;
    }
    if (frame != g.trace_want) return nullptr;
    if (!g.trace_file) {
        char name[64];
        snprintf(name, sizeof name, "gxtrace_%ld.txt", frame);
        g.trace_file = fopen(name, "w");
        if (!g.trace_file) {
            rt_log("gx: cannot write %s: %s", name, strerror(errno));
            g.trace_want = -1;
        }
        g.trace_records_from = g.rec.size();
    }
    return g.trace_file;
}

std::string trace_chunk_lines() {
    std::string lines;
    // Only the running guest thread opens and closes the file.
    if (!g_gx->trace_file) return lines;
    hw_run_locked([&] {
        if (g_gx->trace_file) lines = record_lines(pending_records(*g_gx), "handed over");
    });
    return lines;
}

void trace_chunk_handed_over(const std::string& lines) {
    if (!g_gx->trace_file) return;
    hw_run_locked([&] {
        GxState& g = *g_gx;
        if (!g.trace_file) return;
        fputs(lines.c_str(), g.trace_file);
        g.trace_records_from = 0;  // the next chunk is all the traced frame's
    });
}

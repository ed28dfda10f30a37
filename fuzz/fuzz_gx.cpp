// The GX command stream, as the parser reads it straight or through the FIFO
// in 32-byte bursts, with the records it writes taken by a stand-in for the
// video thread that walks every record. The input also lies at the start of
// guest memory, so display lists and vertex arrays can point into it.
#include <cstring>

#include "fuzz/guest_input.h"
#include "gx/gx.h"
#include "gx/gx_bus.h"
#include "gx/gx_registers.h"
#include "gx/gx_state.h"
#include "gx/render_queue.h"
#include "gx/render_records.h"
#include "runtime/guest_memory.h"

namespace {

constexpr uint32_t kFifoBase = 0x00400000;  // physical, past the copy of the input
constexpr uint32_t kFifoSize = 0x10000;
constexpr size_t kMostInGuestMemory = kFifoBase;

void parse_directly(const uint8_t* data, size_t size) {
    for (size_t at = 0; at < size;) {
        const size_t used = parse(data + at, size - at, false);
        if (used == 0) break;
        at += used;
    }
}

void parse_through_the_fifo(const uint8_t* data, size_t size) {
    gx_pi_fifo_write(pififoreg::kBase, kFifoBase);
    gx_pi_fifo_write(pififoreg::kEnd, kFifoBase + kFifoSize);
    gx_pi_fifo_write(pififoreg::kWritePointer, kFifoBase);
    gx_cp_write(cpreg::kControl, cpreg::kReadEnable | cpreg::kGpLink, 2);
    for (size_t at = 0; at < size; at += 32) {
        uint8_t burst[32] = {};
        memcpy(burst, data + at, size - at < 32 ? size - at : 32);
        gx_pipe_burst(burst, 32);
    }
}

// What the video thread does with the records: walks each one, batches included.
void replay_what_was_recorded() {
    g_graphics_handover_due = !g_gx->rec.empty();
    gx_submit_pending();
    RenderChunk chunk;
    while (render_queue_take(chunk, 0)) {
        if (chunk.request) continue;
        RecordReader reader(chunk.bytes);
        for (const RecordView& r : reader) {
            if (r.kind != kRecDraw) continue;
            for (const DrawBatchView b : r.batches()) (void)b.count;
        }
        if (reader.failed()) abort();  // the writer wrote what the reader refuses
        render_queue_done(chunk);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = mem_init();
    if (!ready || size == 0) return 0;
    const uint8_t mode = data[0];
    ++data, --size;
    place_input_in_guest(kMem1Base, data, size, kMostInGuestMemory);

    render_queue_open(2);
    gx_start(true);
    if (mode & 1) parse_through_the_fifo(data, size);
    else parse_directly(data, size);
    replay_what_was_recorded();
    return 0;
}

// EFB copies stay on the GPU: the front end only remembers what each texture
// copy would have written and a hash of the memory it covers, and reads
// pixels back when the CPU asks for them.
#include "gx/efb_copies.h"

#include <cstring>
#include <mutex>

#include "gx/content_hash.h"
#include "gx/guest_ram.h"
#include "gx/gx.h"
#include "gx/gx_registers.h"
#include "gx/gx_state.h"
#include "gx/readback.h"
#include "gx/record_writer.h"
#include "gx/render_records.h"
#include "gx/texture_formats.h"
#include "hw/hw_lock.h"

namespace {

// Texture format of each copy format field: one-channel copies land as I8,
// two-channel ones as IA8.
constexpr uint32_t kCopyTextureFormat[16] = {0, 1, 2, 3, 4, 5, 6, 1, 1, 1, 1, 3, 3, 1, 1, 1};

}  // namespace

void copy_execute(uint32_t value) {
    GxState& g = *g_gx;
    ++g.st[kStCopies];
    if (bp::kCopyToXfb.of(value)) {
        ++g.st[kStFrames];
        if (g.video) {
            put(MarkRecord{kRecFrame});
            ++g.rec_frames;
            mark_handover();
        }
        return;
    }
    const uint32_t rect = g.bp[bp::kCopySize];
    int w = int(bp::kCopyWidthMinus1.of(rect)) + 1, h = int(bp::kCopyHeightMinus1.of(rect)) + 1;
    if (bp::kCopyHalfSize.of(value)) {
        w = (w + 1) >> 1;
        h = (h + 1) >> 1;
    }
    const uint32_t format = kCopyTextureFormat[bp::copy_format(value)];
    const uint64_t size = gxtex_size(format, w, h);
    const uint32_t a = bp::kCopyAddress.of(g.bp[bp::kCopyDestination]) << 5;
    if (gx_in_ram(a, size)) {
        CopyEntry& entry = g.copies[a];
        entry = CopyEntry{size, 0, format, uint32_t(w), uint32_t(h)};
        copy_remember_destination(entry, a);
    }
    g.tex_dirty = 0xFF;
}

void copy_remember_destination(CopyEntry& entry, uint32_t address) {
    // Watched first: a store between the hash and the watch would go unseen.
    entry.unwritten_since = write_watch_arm(gx_ram(address), entry.size);
    entry.hash = gx_content_hash(gx_ram(address), entry.size);
}

bool copy_destination_unchanged(CopyEntry& entry, uint32_t address) {
    if (write_watch_unwritten(gx_ram(address), entry.size, entry.unwritten_since)) return true;
    if (gx_content_hash(gx_ram(address), entry.size) != entry.hash) return false;
    // Written with the same bytes: watched again, so the next check is cheap.
    copy_remember_destination(entry, address);
    return true;
}

namespace {

uint32_t efb_pixel(uint32_t address, const std::vector<uint32_t>& argb, const std::vector<uint32_t>& z) {
    const uint32_t x = efbpeek::kX.of(address), y = efbpeek::kY.of(address);
    if (x >= efbpeek::kWidth || y >= efbpeek::kHeight) return 0;
    const size_t at = size_t{y} * efbpeek::kWidth + x;
    const std::vector<uint32_t>& plane = efbpeek::kDepth.of(address) ? z : argb;
    return at < plane.size() ? plane[at] : 0;
}

}  // namespace

uint32_t gx_efb_peek(uint32_t address, int) {
    GxState& g = *g_gx;
    {
        std::lock_guard lock(g.peek_mx);
        ++g.st[kStPeeks];
        if (!g.video) return 0;  // nothing was rendered to read
        if (g.efb_at == static_cast<int64_t>(g.rec_total)) return efb_pixel(address, g.efb_argb, g.efb_z);
        ++g.st[kStReadbacks];
    }
    // The peek lock is not held while the records are handed over and the
    // pixels read back: both deliver the guest's interrupts, whose handlers
    // may peek themselves or switch to another thread that peeks.
    hw_run_locked(mark_handover);
    submit_record(false);
    // The read-back covers what was recorded until its request is queued,
    // which is now: what is recorded while this thread waits is not in it.
    const int64_t covered = static_cast<int64_t>(g.rec_total);
    // Buffers of this call's own: a handler on this thread may peek meanwhile.
    std::vector<uint32_t> argb, z;
    if (!video_efb_read(argb, z)) return 0;
    const uint32_t pixel = efb_pixel(address, argb, z);
    std::lock_guard lock(g.peek_mx);
    if (covered > g.efb_at) {  // the newest read-back serves the next peeks
        g.efb_argb = std::move(argb);
        g.efb_z = std::move(z);
        g.efb_at = covered;
    }
    return pixel;
}

bool gx_copy_to_ram(uint32_t address) {
    if (!g_gx->video) return false;
    CopyEntry entry{};
    bool found = false;
    hw_run_locked([&] {
        const auto it = g_gx->copies.find(address);
        if (it == g_gx->copies.end()) return;
        entry = it->second;
        found = true;
        mark_handover();
    });
    if (!found || entry.format > 6) return false;
    submit_record(false);
    std::vector<uint8_t> rgba;
    if (!video_copy_read(address, int(entry.width), int(entry.height), rgba) ||
        rgba.size() < size_t{entry.width} * entry.height * 4)
        return false;
    std::vector<uint8_t> bytes(entry.size);
    gxtex_encode(entry.format, int(entry.width), int(entry.height), rgba.data(), bytes.data());
    hw_run_locked([&] {
        memcpy(gx_ram(address), bytes.data(), bytes.size());
        const auto it = g_gx->copies.find(address);
        if (it != g_gx->copies.end()) copy_remember_destination(it->second, address);
    });
    return true;
}

// Reading the render record stream: each record's length follows from its
// header, checked against what is left of the chunk before it is handed out.
#include "gx/render_records.h"

#include <algorithm>
#include <cstdio>

size_t texture_record_texel_bytes(const TextureRecord& header) {
    size_t bytes = 0;
    for (unsigned i = 0; i < header.levels; ++i) {
        // A malformed header may count up to 255 levels: past the 16th every
        // level is 1x1, and no shift reaches the width of an int.
        const unsigned shift = std::min(i, 16u);
        bytes += size_t(std::max(header.width >> shift, 1)) * size_t(std::max(header.height >> shift, 1)) * 4;
    }
    return bytes;
}

namespace {

// Length of the record at `p` with `left` bytes available from it, or 0 when
// it does not fit. The kind is known.
size_t record_size(RecordKind kind, const uint8_t* p, size_t left) {
    auto header = [&](auto h) -> decltype(h) {
        memcpy(&h, p, sizeof h);
        return h;
    };
    switch (kind) {
    case kRecBp: return left >= sizeof(BpRecord) ? sizeof(BpRecord) : 0;
    case kRecXf: {
        if (left < sizeof(XfRecord)) return 0;
        const size_t size = sizeof(XfRecord) + 4 * size_t{header(XfRecord{}).count};
        return size <= left ? size : 0;
    }
    case kRecDraw: {
        if (left < sizeof(DrawRecord)) return 0;
        size_t size = sizeof(DrawRecord);
        for (uint32_t b = header(DrawRecord{}).batches; b > 0; --b) {
            if (left - size < sizeof(DrawBatch)) return 0;
            uint32_t count;
            memcpy(&count, p + size, sizeof count);
            size += sizeof(DrawBatch);
            if (count > (left - size) / sizeof(GVtx)) return 0;
            size += size_t{count} * sizeof(GVtx);
        }
        return size;
    }
    case kRecTexture: {
        if (left < sizeof(TextureRecord)) return 0;
        const size_t size = sizeof(TextureRecord) + texture_record_texel_bytes(header(TextureRecord{}));
        return size <= left ? size : 0;
    }
    case kRecBindTexture:
    case kRecBindCopy: return left >= sizeof(BindRecord) ? sizeof(BindRecord) : 0;
    case kRecFrame:
    case kRecDrawDone: return sizeof(MarkRecord);
    }
    return 0;
}

}  // namespace

bool RecordReader::fail(uint8_t kind, bool known_kind) {
    failed_ = true;
    fault_kind_ = kind;
    if (known_kind)
        snprintf(fault_text_, sizeof fault_text_, "record of kind %u cut short at %zu", unsigned{kind}, at_);
    else
        snprintf(fault_text_, sizeof fault_text_, "bad record byte %02X at %zu", unsigned{kind}, at_);
    return false;
}

bool RecordReader::next(RecordView& out) {
    if (failed_ || at_ >= chunk_.size()) return false;
    const uint8_t* p = chunk_.data() + at_;
    const uint8_t kind = *p;
    if (kind < kRecBp || kind > kRecDrawDone) return fail(kind, false);
    const size_t size = record_size(RecordKind(kind), p, chunk_.size() - at_);
    if (size == 0) return fail(kind, true);
    out.kind = RecordKind(kind);
    out.offset = at_;
    out.size = size;
    out.bytes = p;
    at_ += size;
    return true;
}

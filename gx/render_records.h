// The render record stream: typed records in host byte order, unaligned,
// appended by the front end and replayed in order by the video thread. Each
// record starts with a header struct below (its kind byte first); the bytes
// named in the header's comment follow it. The writer appends these headers
// and the reader hands them back, so the layout lives here only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <span>

#include "gx/vertex_format.h"

enum RecordKind : uint8_t {
    kRecBp = 1,
    kRecXf = 2,
    kRecDraw = 3,
    kRecTexture = 4,
    kRecBindTexture = 5,
    kRecBindCopy = 6,
    kRecFrame = 7,
    kRecDrawDone = 8,
};

#pragma pack(push, 1)
// A BP register write as stored.
struct BpRecord {
    RecordKind kind = kRecBp;
    uint32_t word = 0;  // register << 24 | 24-bit value
    uint8_t reg() const { return uint8_t(word >> 24); }
    uint32_t value() const { return word & 0xFFFFFF; }
};
// Followed by `count` 32-bit words, stored at XF address `address` on.
struct XfRecord {
    RecordKind kind = kRecXf;
    uint16_t address = 0;
    uint16_t count = 0;
};
// Followed by `batches` batches, each a DrawBatch and its vertices.
struct DrawRecord {
    RecordKind kind = kRecDraw;
    uint8_t primitive = 0;  // command byte & 0xB8
    uint8_t flags = 0;      // attribute flags of decode_vertices
    uint32_t batches = 0;
};
// Followed by `count` GVtx.
struct DrawBatch {
    uint32_t count = 0;
};
// Followed by each level i, RGBA8, max(width >> i, 1) x max(height >> i, 1).
struct TextureRecord {
    RecordKind kind = kRecTexture;
    uint8_t map = 0;
    uint32_t id = 0;
    uint16_t width = 0, height = 0;
    uint8_t levels = 0;
};
// kRecBindTexture (source: texture id) or kRecBindCopy (source: physical
// address of the EFB copy).
struct BindRecord {
    RecordKind kind = kRecBindTexture;
    uint8_t map = 0;
    uint32_t source = 0;
};
// kRecFrame (a copy to the external frame buffer) or kRecDrawDone.
struct MarkRecord {
    RecordKind kind = kRecFrame;
};
#pragma pack(pop)

static_assert(sizeof(BpRecord) == 5 && sizeof(XfRecord) == 5 && sizeof(DrawRecord) == 7 && sizeof(DrawBatch) == 4 &&
              sizeof(TextureRecord) == 11 && sizeof(BindRecord) == 6 && sizeof(MarkRecord) == 1);

// Above this many recorded bytes a draw asks for a hand-over.
constexpr uint32_t kRecordHandoverBytes = 0xFFFFF;

// Bytes of a texture record's levels.
size_t texture_record_texel_bytes(const TextureRecord& header);

// One batch of a draw record: its vertex count and unaligned vertices.
struct DrawBatchView {
    uint32_t count = 0;
    const uint8_t* vertices = nullptr;  // count x sizeof(GVtx) bytes
    GVtx vertex(size_t i) const {
        GVtx v;
        memcpy(&v, vertices + i * sizeof(GVtx), sizeof v);
        return v;
    }
};

// One record of a chunk: its kind, where it lies, and typed access to its
// header and the bytes that follow. Use the accessor of the record's kind.
struct RecordView {
    RecordKind kind{};
    size_t offset = 0;              // of the kind byte in the chunk
    size_t size = 0;                // of the whole record
    const uint8_t* bytes = nullptr; // the record, from its kind byte

    template <typename Header>
    Header header() const {
        Header h;
        memcpy(&h, bytes, sizeof h);
        return h;
    }
    BpRecord bp() const { return header<BpRecord>(); }
    XfRecord xf() const { return header<XfRecord>(); }
    uint32_t xf_word(size_t i) const {
        uint32_t w;
        memcpy(&w, bytes + sizeof(XfRecord) + 4 * i, 4);
        return w;
    }
    std::span<const uint8_t> xf_words() const { return {bytes + sizeof(XfRecord), size - sizeof(XfRecord)}; }
    DrawRecord draw() const { return header<DrawRecord>(); }
    TextureRecord texture() const { return header<TextureRecord>(); }
    std::span<const uint8_t> texels() const { return {bytes + sizeof(TextureRecord), size - sizeof(TextureRecord)}; }
    BindRecord bind() const { return header<BindRecord>(); }

    // The batches of a draw record, in order.
    class Batches {
    public:
        class Iterator {
        public:
            using value_type = DrawBatchView;
            using difference_type = std::ptrdiff_t;
            Iterator() = default;
            Iterator(const uint8_t* at, uint32_t left) : at_(at), left_(left) {}
            DrawBatchView operator*() const {
                DrawBatchView b;
                memcpy(&b.count, at_, sizeof b.count);
                b.vertices = at_ + sizeof(DrawBatch);
                return b;
            }
            Iterator& operator++() {
                at_ += sizeof(DrawBatch) + size_t{(**this).count} * sizeof(GVtx);
                --left_;
                return *this;
            }
            Iterator operator++(int) {
                Iterator was = *this;
                ++*this;
                return was;
            }
            bool operator==(const Iterator& other) const { return left_ == other.left_; }

        private:
            const uint8_t* at_ = nullptr;
            uint32_t left_ = 0;
        };
        Batches(const uint8_t* first, uint32_t count) : first_(first), count_(count) {}
        Iterator begin() const { return {first_, count_}; }
        Iterator end() const { return {nullptr, 0}; }
        uint32_t size() const { return count_; }

    private:
        const uint8_t* first_;
        uint32_t count_;
    };
    Batches batches() const { return {bytes + sizeof(DrawRecord), draw().batches}; }
};

// Walks the records of a chunk. Every record handed out lies wholly inside
// the chunk; the walk stops at the end or at the first malformed record
// (failed() then says so, fault() in words).
class RecordReader {
public:
    explicit RecordReader(std::span<const uint8_t> chunk) : chunk_(chunk) {}

    // The next record into `out`; false at the end of the chunk or at a fault.
    bool next(RecordView& out);

    bool failed() const { return failed_; }
    // The kind byte of the bad record, and where it starts.
    uint8_t fault_kind() const { return fault_kind_; }
    size_t fault_offset() const { return at_; }
    // "bad record byte 09 at 120", "record of kind 3 cut short at 120"; empty without a fault.
    const char* fault() const { return fault_text_; }

    class Iterator {
    public:
        using value_type = RecordView;
        using difference_type = std::ptrdiff_t;
        Iterator() = default;
        explicit Iterator(RecordReader* reader) : reader_(reader) { ++*this; }
        const RecordView& operator*() const { return view_; }
        const RecordView* operator->() const { return &view_; }
        Iterator& operator++() {
            if (!reader_->next(view_)) reader_ = nullptr;
            return *this;
        }
        void operator++(int) { ++*this; }
        bool operator==(const Iterator& other) const { return reader_ == other.reader_; }

    private:
        RecordReader* reader_ = nullptr;
        RecordView view_;
    };
    // Range-for over the records; check failed() after the loop.
    Iterator begin() { return Iterator(this); }
    Iterator end() { return Iterator(); }

private:
    bool fail(uint8_t kind, bool known_kind);
    std::span<const uint8_t> chunk_;
    size_t at_ = 0;
    bool failed_ = false;
    uint8_t fault_kind_ = 0;
    char fault_text_[64] = {};
};

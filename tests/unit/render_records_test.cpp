// The render record reader: every record it hands out lies inside the chunk,
// and a malformed chunk stops the walk with the fault named.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "gx/render_records.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Copies the object's bytes as they lie in memory, so the record structs are themselves the
// format. T must be trivially copyable.
template <typename T>
void append(Bytes& out, const T& value) {
    const auto* p = reinterpret_cast<const uint8_t*>(&value);
    out.insert(out.end(), p, p + sizeof value);
}

// One record of each kind, a draw with two batches and a texture with two levels.
Bytes every_kind() {
    Bytes b;
    append(b, BpRecord{kRecBp, 0x52004000});
    append(b, XfRecord{kRecXf, 0x1020, 2});
    // The XF header above announces two words; these are they.
    append(b, uint32_t{7});
    append(b, uint32_t{8});
    append(b, DrawRecord{kRecDraw, 0x90, 1, 2});
    // The first batch has one vertex and the second two. Their x is n * 10 + i, giving 10, then 20
    // and 21, so a vertex read from the wrong batch or place shows in its value.
    for (uint32_t n : {1u, 2u}) {
        append(b, DrawBatch{n});
        for (uint32_t i = 0; i < n; ++i) {
            GVtx v{};
            v.pos[0] = float(n * 10 + i);
            append(b, v);
        }
    }
    append(b, TextureRecord{kRecTexture, 3, 9, 2, 1, 2});
    // Level 0 is 2x1 and level 1 is 1x1, at four bytes a texel: (2 + 1) * 4 = 12 bytes, numbered 0
    // to 11.
    for (uint8_t t = 0; t < (2 * 1 + 1 * 1) * 4; ++t) b.push_back(t);
    append(b, BindRecord{kRecBindTexture, 1, 9});
    append(b, BindRecord{kRecBindCopy, 2, 0x00100000});
    append(b, MarkRecord{kRecFrame});
    append(b, MarkRecord{kRecDrawDone});
    return b;
}

TEST(RenderRecords, ReadsBackWhatTheHeadersWrote) {
    const Bytes bytes = every_kind();
    RecordReader reader(bytes);
    std::vector<RecordView> got;
    for (const RecordView& r : reader) got.push_back(r);
    // The walk ends quietly on a fault, so this and the count must hold before the records are
    // indexed.
    ASSERT_FALSE(reader.failed()) << reader.fault();
    ASSERT_EQ(got.size(), 8u);

    EXPECT_EQ(got[0].bp().reg(), 0x52);
    EXPECT_EQ(got[0].bp().value(), 0x004000u);
    // The braces make a copy. The records are packed (a BP record is 5 bytes), and a packed field
    // cannot be bound to the reference that EXPECT_EQ takes.
    EXPECT_EQ(uint16_t{got[1].xf().address}, 0x1020);
    EXPECT_EQ(got[1].xf_word(1), 8u);
    EXPECT_EQ(got[2].draw().primitive, 0x90);
    std::vector<float> xs;
    for (const DrawBatchView b : got[2].batches())
        for (uint32_t i = 0; i < b.count; ++i) xs.push_back(b.vertex(i).pos[0]);
    EXPECT_EQ(xs, (std::vector<float>{10, 20, 21}));
    EXPECT_EQ(uint32_t{got[3].texture().id}, 9u);
    EXPECT_EQ(got[3].texels().size(), 12u);
    EXPECT_EQ(got[3].texels()[11], 11);
    EXPECT_EQ(uint32_t{got[5].bind().source}, 0x00100000u);
    EXPECT_EQ(got[7].kind, kRecDrawDone);
    // The last record ends where the chunk ends, so no byte was left unread.
    EXPECT_EQ(got[7].offset + got[7].size, bytes.size());
}

TEST(RenderRecords, MalformedChunksStopAtTheFault) {
    const Bytes whole = every_kind();
    struct Case {
        const char* what;
        Bytes bytes;
        size_t records;  // read before the fault
        std::string fault;
    };
    // 0xFFFFFFFF vertices of 132 bytes do not fit a 32-bit size, so a wrapped product must not
    // pass for a small one.
    Bytes huge_batch;
    append(huge_batch, DrawRecord{kRecDraw, 0x90, 0, 1});
    append(huge_batch, DrawBatch{0xFFFFFFFF});
    // The one batch present is valid and empty; the fault is the count, since each further batch
    // needs at least its 4-byte header.
    Bytes many_batches;
    append(many_batches, DrawRecord{kRecDraw, 0x90, 0, 0xFFFFFFFF});
    append(many_batches, DrawBatch{0});
    // The first level alone would take 65535 * 65535 * 4 bytes, about 17 GB, again beyond 32 bits.
    Bytes big_texture;
    append(big_texture, TextureRecord{kRecTexture, 0, 1, 0xFFFF, 0xFFFF, 0xFF});
    // A frame mark is one byte, so the bad byte sits at offset 1. The mark after it must not be
    // read.
    Bytes bad_kind = {kRecFrame, 0x09, kRecFrame};
    // For the cut vertex, the BP record takes 5 bytes and the XF record 13, so the draw starts at
    // 18. It needs 7 for its header, 4 + 132 for the first batch and 4 + 2 * 132 for the second;
    // one byte is missing, and the whole draw is refused, not just its last vertex.
    const Case cases[] = {
        {"kind 09", bad_kind, 1, "bad record byte 09 at 1"},
        {"kind 00", Bytes{0x00}, 0, "bad record byte 00 at 0"},
        {"BP cut", Bytes(whole.begin(), whole.begin() + 3), 0, "record of kind 1 cut short at 0"},
        {"last vertex cut", Bytes(whole.begin(), whole.begin() + 5 + 13 + 7 + 4 + 132 + 4 + 2 * 132 - 1), 2,
         "record of kind 3 cut short at 18"},
        {"batch larger than the chunk", huge_batch, 0, "record of kind 3 cut short at 0"},
        {"more batches than the chunk holds", many_batches, 0, "record of kind 3 cut short at 0"},
        {"texture larger than the chunk", big_texture, 0, "record of kind 4 cut short at 0"},
    };
    for (const Case& c : cases) {
        RecordReader reader(c.bytes);
        size_t n = 0;
        for (const RecordView& r : reader) {
            // Records handed out before the fault must lie inside the chunk too.
            EXPECT_LE(r.offset + r.size, c.bytes.size()) << c.what;
            ++n;
        }
        EXPECT_TRUE(reader.failed()) << c.what;
        EXPECT_EQ(n, c.records) << c.what;
        EXPECT_EQ(std::string(reader.fault()), c.fault) << c.what;
    }
}

}  // namespace

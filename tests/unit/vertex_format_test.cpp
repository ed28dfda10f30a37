/*
 * Checks the vertex decoder by packing register images and big-endian vertex bytes by hand and
 * comparing the decoded records with values worked out in advance. A Format collects register bits
 * and becomes a VtxFmt through vtx_fmt_build, which vtx_size and decode_vertices then take along
 * with a byte stream. Indexed attributes also need their array elements in guest memory, so those
 * tests call put_guest before decoding. Guest memory is set up once for the suite and not cleared
 * between tests, so what one test writes there stays for the next.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <vector>

#include "gx/vertex_format.h"
#include "runtime/guest_memory.h"

namespace {

// Attribute descriptor modes.
constexpr unsigned kDirect = 1, kIdx8 = 2, kIdx16 = 3;
// Component types.
constexpr unsigned kU8 = 0, kS8 = 1, kU16 = 2, kS16 = 3, kF32 = 4;

// A CP register file describing vertex format 0.
struct Format {
    // Zero means every attribute is absent. The setters OR their bits in, so setting the same
    // field twice on one Format merges the two values instead of replacing the first.
    uint32_t cp[256] = {};

    // Bit i of present announces a one-byte matrix index i in the stream. Only bits 0 to 8 belong
    // here, as bit 9 starts the position mode.
    Format& matrices(uint32_t present) { return cp[0x50] |= present, *this; }
    // The count field is a single bit, so count must be 2 or 3, stored as 0 or 1. A shift of s
    // divides integer components by 2 to the power s.
    Format& position(unsigned mode, unsigned type, unsigned count, unsigned shift = 0) {
        cp[0x50] |= mode << 9;
        cp[0x70] |= (count - 2) | type << 1 | shift << 4;
        return *this;
    }
    // The flags are widened to uint32_t before shifting because three lands in bit 31, which a
    // signed int could not hold as a positive value.
    Format& normal(unsigned mode, unsigned type, bool nbt = false, bool three = false) {
        cp[0x50] |= mode << 11;
        cp[0x70] |= type << 10 | uint32_t{nbt} << 9 | uint32_t{three} << 31;
        return *this;
    }
    // Slot c is 0 or 1: the modes sit two bits apart from bit 13, the formats four bits apart from
    // bit 14. Slot 1 therefore uses bits 15 and 18.
    Format& color(unsigned c, unsigned mode, unsigned format) {
        cp[0x50] |= mode << (13 + 2 * c);
        cp[0x70] |= format << (14 + 4 * c);
        return *this;
    }
    // The count is 1 or 2, stored minus one, unlike positions, where two components are stored as
    // zero.
    Format& tex0(unsigned mode, unsigned type, unsigned count, unsigned shift = 0) {
        cp[0x60] |= mode;
        cp[0x70] |= (count - 1) << 21 | type << 22 | shift << 25;
        return *this;
    }
    // Texture coordinate 7 has its format in the third register of the group, at 0x90. Its shift
    // field, from bit 27, stays zero, so values are unscaled.
    Format& tex7(unsigned mode, unsigned type, unsigned count) {
        cp[0x60] |= mode << 14;
        cp[0x90] |= (count - 1) << 23 | type << 24;
        return *this;
    }
    // The slots the tests use are 0 for positions, 1 for normals, 2 and 3 for the colours and 4
    // for texture coordinate 0. The stride is in bytes.
    Format& array(unsigned i, uint32_t base, uint32_t stride) {
        cp[0xA0 + i] = base;
        cp[0xB0 + i] = stride;
        return *this;
    }
    // Index 0 matches the setters, which write the format registers 0x70 and 0x90 and not those of
    // another format.
    VtxFmt fmt() const { return vtx_fmt_build(cp, 0); }
};

// Big-endian bytes, as the command stream and the vertex arrays hold them.
struct Bytes {
    std::vector<uint8_t> v;
    Bytes& u8(std::initializer_list<uint8_t> b) { return v.insert(v.end(), b), *this; }
    Bytes& u16(std::initializer_list<uint16_t> h) {
        // High byte first: 0x1234 is appended as 0x12, 0x34, whatever the host's byte order.
        for (uint16_t x : h) u8({static_cast<uint8_t>(x >> 8), static_cast<uint8_t>(x)});
        return *this;
    }
    Bytes& f32(std::initializer_list<float> f) {
        for (float x : f) {
            // Takes the float's bit pattern, not its value: 1.0f is 0x3F800000 and goes out as 3F
            // 80 00 00.
            const uint32_t w = std::bit_cast<uint32_t>(x);
            u16({static_cast<uint16_t>(w >> 16), static_cast<uint16_t>(w)});
        }
        return *this;
    }
};

// Writes through the view at 0x80000000, so physical 0x12000000 is written at 0x92000000, while
// the array base registers in the tests may hold the plain physical address.
void put_guest(uint32_t physical, const Bytes& b) { mem_write(0x80000000u | physical, b.v.data(), b.v.size()); }

class VertexFormat : public ::testing::Test {
protected:
    // Runs once before the first test, as the indexed cases need guest memory to exist.
    static void SetUpTestSuite() { ASSERT_TRUE(mem_init()); }

    // Decodes one vertex that must take exactly the stream's bytes; the
    // record starts out as garbage so every field must be written.
    static GVtx decode_one(const Format& format, const Bytes& stream, uint8_t* flags = nullptr) {
        const VtxFmt f = format.fmt();
        // A non-fatal check, so a size mismatch is reported and the decode still runs.
        EXPECT_EQ(vtx_size(f), stream.v.size());
        GVtx out;
        std::memset(&out, 0xCD, sizeof out);
        const uint8_t result = decode_vertices(f, stream.v.data(), 1, &out);
        if (flags) *flags = result;
        return out;
    }
};

TEST_F(VertexFormat, BuildTakesEveryFieldFromItsBits) {
    uint32_t cp[256];
    std::memset(cp, 0xFF, sizeof cp);  // neighbouring formats must not leak in
    // Each default matrix index takes six bits, five in this register and four in the next. The
    // leftover top bits are set on purpose and must be ignored.
    cp[0x30] = 1 | 2 << 6 | 3 << 12 | 4 << 18 | 5 << 24 | 0xC0000000u;
    cp[0x40] = 6 | 7 << 6 | 8 << 12 | 9 << 18 | 0xFF000000u;
    cp[0x50] = 0x12345678;
    cp[0x60] = 0x9ABCDEF0;
    // Format 5: position 3 x s16 >> 5, NBT normals of type 1 with three
    // indices, colours RGBA4444 and RGB888x, texture coordinate k with
    // count 2 for even k, type k % 5 and shift k + 1.
    cp[0x75] = 1 | 3 << 1 | 5 << 4 | 1 << 9 | 1 << 10 | 3 << 14 | 2 << 18 | 1 << 21 | 0 << 22 | 1 << 25 | 1u << 31;
    // Coordinates 1 to 4 are packed here, but the shift of coordinate 4 does not fit and lies in
    // the low five bits of the next register.
    cp[0x85] = 0 << 0 | 1 << 1 | 2 << 4 | 1 << 9 | 2 << 10 | 3 << 13 | 0 << 18 | 3 << 19 | 4 << 22 | 1 << 27 |
               4u << 28;
    cp[0x95] = 5 << 0 | 0 << 5 | 0 << 6 | 6 << 9 | 1 << 14 | 1 << 15 | 7 << 18 | 0 << 23 | 2 << 24 | 8u << 27;
    // Base and stride differ for each slot, so a value taken from the wrong slot shows up.
    for (unsigned i = 0; i < 16; ++i) cp[0xA0 + i] = 0x1000 * i, cp[0xB0 + i] = i + 1;

    const VtxFmt f = vtx_fmt_build(cp, 5);
    EXPECT_EQ(f.desc_lo, 0x12345678u);
    EXPECT_EQ(f.desc_hi, 0x9ABCDEF0u);
    EXPECT_EQ(f.pos_count, 3u);
    EXPECT_EQ(f.pos_type, 3u);
    EXPECT_EQ(f.pos_scale, 1.0f / 32);
    EXPECT_EQ(f.nbt, 1);
    EXPECT_EQ(f.nbt3, 1);
    EXPECT_EQ(f.normal_type, 1u);
    // Normals have a fixed scale per component type: signed bytes use 1/64, and the position shift
    // of 5 has no part in it.
    EXPECT_EQ(f.normal_scale, 1.0f / 64);
    EXPECT_EQ(f.color_fmt[0], 3u);
    EXPECT_EQ(f.color_fmt[1], 2u);
    for (unsigned k = 0; k < 8; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(f.tex_count[k], k % 2 == 0 ? 2u : 1u);
        EXPECT_EQ(f.tex_type[k], k % 5);
        // A shift of k + 1 divides by 2 << k; for k = 4 the shift is 5 and the scale 1/32.
        EXPECT_EQ(f.tex_scale[k], 1.0f / static_cast<float>(2u << k));
    }
    const uint8_t defaults[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    EXPECT_EQ(0, std::memcmp(f.default_matrix, defaults, 9));
    for (unsigned i = 0; i < 12; ++i) {
        EXPECT_EQ(f.array_base[i], 0x1000 * i);
        EXPECT_EQ(f.array_stride[i], i + 1);
    }
}

TEST_F(VertexFormat, NormalScaleFollowsTheComponentType) {
    // Indexed by component type from kU8 to kF32. Unsigned types share the scale of the signed
    // type of the same width, and floats are left as they are.
    const float scale[5] = {1.0f / 64, 1.0f / 64, 1.0f / 16384, 1.0f / 16384, 1.0f};
    for (unsigned type = 0; type < 5; ++type)
        EXPECT_EQ(Format().normal(kDirect, type).fmt().normal_scale, scale[type]) << type;
}

TEST_F(VertexFormat, SizeMatchesHandCountAndDecodingConsumesIt) {
    // Sizes count stream bytes only, so an indexed attribute costs its index and not its data. The
    // mixed case is two s16 (4), three s8 (3), an RGB565 colour (2), one 8-bit index (1) and one
    // u8 (1), 11 in total. The three-index flag changes the size only for indexed NBT: direct s16
    // NBT stays at nine components, 18 bytes.
    struct Case {
        const char* what;
        Format format;
        unsigned size;
    } cases[] = {
        {"float position", Format().position(kDirect, kF32, 3), 12},
        {"three matrix indices, 16-bit indexed position", Format().matrices(0x103).position(kIdx16, kF32, 3), 5},
        {"all nine matrix indices only", Format().matrices(0x1FF), 9},
        {"mixed direct",
         Format().position(kDirect, kS16, 2).normal(kDirect, kS8).color(0, kDirect, 0).color(1, kIdx8, 5).tex0(
             kDirect, kU8, 1),
         4 + 3 + 2 + 1 + 1},
        {"direct NBT floats", Format().normal(kDirect, kF32, true), 36},
        {"direct NBT s16 with the three-index flag", Format().normal(kDirect, kS16, true, true), 18},
        {"indexed NBT, one index", Format().normal(kIdx8, kF32, true), 1},
        {"indexed NBT, three 8-bit indices", Format().normal(kIdx8, kF32, true, true), 3},
        {"indexed NBT, three 16-bit indices", Format().normal(kIdx16, kS8, true, true), 6},
        {"three-index flag without NBT", Format().normal(kIdx16, kS8, false, true), 2},
        {"colour RGB565", Format().color(0, kDirect, 0), 2},
        {"colour RGB888", Format().color(0, kDirect, 1), 3},
        {"colour RGB888x", Format().color(1, kDirect, 2), 4},
        {"colour RGBA4444", Format().color(0, kDirect, 3), 2},
        {"colour RGBA6666", Format().color(1, kDirect, 4), 3},
        {"colour RGBA8888", Format().color(0, kDirect, 5), 4},
        {"colour format 6", Format().color(0, kDirect, 6), 4},
        {"colour format 7", Format().color(1, kDirect, 7), 4},
        {"texture coordinate 7", Format().tex7(kDirect, kF32, 2).tex0(kIdx16, kU16, 2), 8 + 2},
        {"u16 texture coordinate", Format().tex0(kDirect, kU16, 2), 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const VtxFmt f = c.format.fmt();
        // Fatal, because the stream below is allocated from c.size and a decoder expecting more
        // would read past its end.
        ASSERT_EQ(vtx_size(f), c.size);

        // Three vertices at once agree with each decoded alone at i * size.
        std::vector<uint8_t> stream(3 * c.size);
        // 37 is odd, so the values repeat only after 256 bytes. The longest stream is 108 bytes,
        // so a read at a wrong offset gets a different byte.
        for (size_t i = 0; i < stream.size(); ++i) stream[i] = static_cast<uint8_t>(i * 37 + 11);
        GVtx together[3], alone[3];
        decode_vertices(f, stream.data(), 3, together);
        for (unsigned i = 0; i < 3; ++i) decode_vertices(f, stream.data() + i * c.size, 1, &alone[i]);
        // Compares bits, since arbitrary bytes can form NaNs, which never compare equal as floats.
        // Both arrays start uninitialised, so this also needs the decoder to write the padding.
        EXPECT_EQ(0, std::memcmp(together, alone, sizeof together));
    }
}

TEST_F(VertexFormat, AbsentAttributesAreBlank) {
    Format format;
    // Defaults for matrices 0 and 1 go here; the low field of the next register is matrix 5.
    format.cp[0x30] = 10 | 11 << 6;
    format.cp[0x40] = 12;
    // A nonzero start shows that the zero came from the decoder: a position raises no flag.
    uint8_t flags = 0xEE;
    const GVtx v = decode_one(format.position(kDirect, kS16, 2), Bytes().u16({3, 0xFFFF}), &flags);
    EXPECT_EQ(flags, 0);
    EXPECT_EQ(v.pos[0], 3.0f);
    EXPECT_EQ(v.pos[1], -1.0f);
    EXPECT_EQ(v.pos[2], 0.0f) << "two-element positions have z = 0";
    // Summing is enough here: the 0xCD fill reads as a large negative float, so leftover garbage
    // could not cancel to zero.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(v.normal[i] + v.binormal[i] + v.tangent[i], 0.0f);
    for (int k = 0; k < 8; ++k) EXPECT_EQ(v.tex[k][0] + v.tex[k][1], 0.0f);
    const uint8_t white[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(0, std::memcmp(v.color[0], white, 4));
    EXPECT_EQ(0, std::memcmp(v.color[1], white, 4));
    const uint8_t matrices[9] = {10, 11, 0, 0, 0, 12, 0, 0, 0};
    EXPECT_EQ(0, std::memcmp(v.matrix, matrices, 9));
    EXPECT_EQ(v.pad[0] | v.pad[1] | v.pad[2], 0);
}

// Expected values are the raw component divided by 2 to the power shift: s8 0x80 with shift 2 is
// -128 / 4 = -32. Power-of-two scaling is exact in a float, so the comparisons need no tolerance.
TEST_F(VertexFormat, ComponentTypesAreScaled) {
    struct Case {
        unsigned type, shift;
        Bytes data;
        float expected[3];
    } cases[] = {
        {kU8, 1, Bytes().u8({0xFF, 0x02, 0x80}), {127.5f, 1.0f, 64.0f}},
        {kS8, 2, Bytes().u8({0xFF, 0x80, 0x04}), {-0.25f, -32.0f, 1.0f}},
        {kU16, 8, Bytes().u16({0xFFFF, 0x0100, 0x8000}), {65535.0f / 256, 1.0f, 128.0f}},
        {kS16, 14, Bytes().u16({0x8000, 0x4000, 0xFFFF}), {-2.0f, 1.0f, -1.0f / 16384}},
        {kF32, 5, Bytes().f32({1.5f, -2.0f, 1e30f}), {1.5f, -2.0f, 1e30f}},  // floats ignore the shift
    };
    const float normal_scale[5] = {1.0f / 64, 1.0f / 64, 1.0f / 16384, 1.0f / 16384, 1.0f};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        const GVtx pos = decode_one(Format().position(kDirect, c.type, 3, c.shift), c.data);
        const GVtx normal = decode_one(Format().normal(kDirect, c.type), c.data);
        Bytes first;
        // Keeps only the first of the three components, as the coordinate below has a count of one
        // and decode_one expects the stream to match exactly.
        first.v.assign(c.data.v.begin(), c.data.v.begin() + c.data.v.size() / 3);
        const GVtx tex = decode_one(Format().tex0(kDirect, c.type, 1, c.shift), first);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(pos.pos[i], c.expected[i]) << i;
            // Undoes the position shift to get the raw value back, then applies the normal scale:
            // 127.5 * 2 = 255, and 255 / 64 is expected. Floats were never shifted, so they skip
            // this step.
            const float raw = c.type == kF32 ? c.expected[i] : c.expected[i] * static_cast<float>(1 << c.shift);
            EXPECT_EQ(normal.normal[i], raw * normal_scale[c.type]) << i;
        }
        EXPECT_EQ(tex.tex[0][0], c.expected[0]);
        EXPECT_EQ(tex.tex[0][1], 0.0f) << "one-element coordinates have t = 0";
    }
}

// Narrow channels are widened by repeating their top bits below: in 0x8410 the 5-bit 16 becomes
// 128 + 4 = 132 and the 6-bit 32 becomes 128 + 2 = 130. Formats without alpha give 255, and format
// 2 reads its fourth byte but drops it.
TEST_F(VertexFormat, ColoursExpandToEightBitsDirectAndIndexed) {
    struct Case {
        unsigned format;
        Bytes data;
        uint8_t rgba[4];
    } cases[] = {
        {0, Bytes().u16({0xF800}), {255, 0, 0, 255}},
        {0, Bytes().u16({0x07E0}), {0, 255, 0, 255}},
        {0, Bytes().u16({0x8410}), {132, 130, 132, 255}},
        {1, Bytes().u8({12, 34, 56}), {12, 34, 56, 255}},
        {2, Bytes().u8({12, 34, 56, 78}), {12, 34, 56, 255}},
        {3, Bytes().u16({0x1234}), {17, 34, 51, 68}},
        {4, Bytes().u8({0xFC, 0x08, 0x01}), {255, 0, 130, 4}},  // 63, 0, 32, 1
        {5, Bytes().u8({1, 2, 3, 4}), {1, 2, 3, 4}},
    };
    const uint8_t white[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    for (const Case& c : cases) {
        for (unsigned slot = 0; slot < 2; ++slot) {
            SCOPED_TRACE(testing::Message() << "format " << c.format << " colour " << slot);
            uint8_t flags = 0;
            const GVtx direct = decode_one(Format().color(slot, kDirect, c.format), c.data, &flags);
            EXPECT_EQ(flags, slot == 0 ? kVtxColor0 : kVtxColor1);
            EXPECT_EQ(0, std::memcmp(direct.color[slot], c.rgba, 4));
            EXPECT_EQ(0, std::memcmp(direct.color[1 - slot], white, 4));

            // Element 5 at stride 7 starts 35 bytes in, an odd address, so 16-bit colours are also
            // read unaligned.
            put_guest(0x01200000 + 5 * 7, c.data);
            const Format indexed = Format().color(slot, kIdx8, c.format).array(2 + slot, 0x01200000, 7);
            EXPECT_EQ(0, std::memcmp(decode_one(indexed, Bytes().u8({5})).color[slot], c.rgba, 4));
        }
    }
}

TEST_F(VertexFormat, IndexedAttributesReadTheirArrays) {
    // Position: 16-bit index into a float array; texture coordinate 0: 8-bit
    // index into an s16 array. The position array's base is given in every
    // view of the same memory.
    put_guest(0x12000000 + 0x0102 * 16, Bytes().f32({1.0f, 2.0f, 3.0f}));
    // Index 200 is above 127, so it must be taken as unsigned. With shift 3 the values are -8 / 8
    // = -1 and 16 / 8 = 2.
    put_guest(0x01210000 + 200 * 6, Bytes().u16({0xFFF8, 0x0010}));
    // The three bases differ only in their top two bits and must lead to the same element.
    for (uint32_t base : {0x12000000u, 0x92000000u, 0xD2000000u}) {
        SCOPED_TRACE(base);
        const Format format =
            Format().position(kIdx16, kF32, 3).tex0(kIdx8, kS16, 2, 3).array(0, base, 16).array(4, 0x01210000, 6);
        const GVtx v = decode_one(format, Bytes().u16({0x0102}).u8({200}));
        EXPECT_EQ(v.pos[0], 1.0f);
        EXPECT_EQ(v.pos[1], 2.0f);
        EXPECT_EQ(v.pos[2], 3.0f);
        EXPECT_EQ(v.tex[0][0], -1.0f);
        EXPECT_EQ(v.tex[0][1], 2.0f);
    }
}

TEST_F(VertexFormat, NormalBinormalTangent) {
    // Each s16 element of the array holds its own element number, so a
    // decoded value tells where it was read: value * 16384 = byte offset / 2.
    constexpr uint32_t kBase = 0x01220000, kStride = 40;
    Bytes array;
    for (uint16_t i = 0; i < 400; ++i) array.u16({i});
    put_guest(kBase, array);
    // Element n decodes to n / 16384, so this gives 2 * n, its byte offset from kBase.
    auto element = [](float value) { return value * 16384 * 2; };  // byte offset

    struct Case {
        const char* what;
        unsigned mode;
        bool three;
        Bytes stream;
        // With three indices, each vector still sits at its own place inside the record its index
        // selects: 0, 6 or 12 bytes in. Indices 3, 7, 1 give 120, 286 and 52.
        uint32_t offset[3];  // byte offset of each vector's first element
    } cases[] = {
        {"three 8-bit indices", kIdx8, true, Bytes().u8({3, 7, 1}), {3 * kStride, 7 * kStride + 6, 1 * kStride + 12}},
        {"three 16-bit indices", kIdx16, true, Bytes().u16({2, 0, 5}), {2 * kStride, 0 * kStride + 6, 5 * kStride + 12}},
        {"one index, nine elements", kIdx16, false, Bytes().u16({4}), {4 * kStride, 4 * kStride + 6, 4 * kStride + 12}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        uint8_t flags = 0;
        const GVtx v = decode_one(Format().normal(c.mode, kS16, true, c.three).array(1, kBase, kStride), c.stream, &flags);
        EXPECT_EQ(flags, kVtxNormal | kVtxNbt);
        const float* vectors[3] = {v.normal, v.binormal, v.tangent};
        for (int k = 0; k < 3; ++k)
            for (int j = 0; j < 3; ++j) EXPECT_EQ(element(vectors[k][j]), c.offset[k] + 2 * j) << k << "," << j;
    }

    // Direct data holds the nine components in a row: normal, binormal, tangent.
    const GVtx direct = decode_one(Format().normal(kDirect, kF32, true),
                                   Bytes().f32({1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(direct.normal[0], 1.0f);
    EXPECT_EQ(direct.binormal[1], 5.0f);
    EXPECT_EQ(direct.tangent[2], 9.0f);
}

TEST_F(VertexFormat, MatrixIndicesComeFirstAndMissingOnesDefault) {
    Format format = Format().matrices(1 << 0 | 1 << 3 | 1 << 8).position(kDirect, kU8, 2);
    format.cp[0x30] = 1 | 2 << 6 | 3 << 12 | 4 << 18 | 5 << 24;
    format.cp[0x40] = 6 | 7 << 6 | 8 << 12 | 9 << 18;
    // The first three bytes fill matrices 0, 3 and 8 in ascending order, and the last two are the
    // position. The other six matrices keep the register defaults.
    const GVtx v = decode_one(format, Bytes().u8({30, 33, 39, 100, 101}));
    const uint8_t expected[9] = {30, 2, 3, 33, 5, 6, 7, 8, 39};
    EXPECT_EQ(0, std::memcmp(v.matrix, expected, 9));
    EXPECT_EQ(v.pos[0], 100.0f);
    EXPECT_EQ(v.pos[1], 101.0f);
}

TEST_F(VertexFormat, ReadsOutsideGuestRamAreZeros) {
    // These twelve bytes end exactly at 0x01800000, and the next write ends at 0x14000000, so one
    // byte more would leave the region.
    put_guest(0x017FFFF4, Bytes().f32({1, 2, 3}));
    put_guest(0x13FFFFF4, Bytes().f32({4, 5, 6}));
    struct Case {
        uint32_t base;
        uint16_t index;
        bool inside;
    } cases[] = {
        {0x017FFFF4, 0, true},     {0x017FFFF8, 0, false},  // last element of MEM1; one that crosses its end
        {0x13FFFFF4, 0, true},     {0x13FFFFF8, 0, false},  // the same at the end of MEM2
        {0x01800000, 0, false},    {0x0FFFFFF0, 0, false},  // the gap between them
        {0x00000000, 0xFFFF, false},                        // the index carries the address far out
        {0x20000000, 0, false},    {0xFFFFFFF0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.base << "[" << c.index << "]");
        // The large stride matters only for index 0xFFFF, which gives address 0xFFFF0000; with
        // index 0 the base alone decides.
        const Format format = Format().position(kIdx16, kF32, 3).array(0, c.base, 0x10000);
        const GVtx v = decode_one(format, Bytes().u16({c.index}));
        // A vector that crosses the end must be zero as a whole: at 0x017FFFF8 the first two
        // floats are still in memory and hold 2 and 3, yet the sum has to be 0.
        if (c.inside)
            EXPECT_EQ(v.pos[2], c.base < 0x10000000 ? 3.0f : 6.0f);
        else
            EXPECT_EQ(v.pos[0] + v.pos[1] + v.pos[2], 0.0f);
    }

    const uint8_t zeros[4] = {};
    // Array 2 belongs to colour 0. Alpha must be zero too, whereas a colour missing from the
    // format decodes as opaque white.
    const GVtx v = decode_one(Format().color(0, kIdx8, 5).array(2, 0x01800000, 4), Bytes().u8({0}));
    EXPECT_EQ(0, std::memcmp(v.color[0], zeros, 4)) << "an unreadable colour is black, not absent";
}

}  // namespace

// EFB copies on the front end: the copy table, copies to the external frame
// buffer, copies read as textures, CPU peeks served from read-backs, and
// writing a copy's texels into guest memory. A stand-in for the video thread
// serves the read-backs with known pixels.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "gx/content_hash.h"
#include "gx/efb_copies.h"
#include "platform/write_watch.h"
#include "tests/support/gx_stream.h"

namespace {

using Bytes = std::vector<uint8_t>;
using gxtest::Stream;

constexpr uint32_t kDest = 0x00040000;  // physical
constexpr unsigned kEfbWidth = 640, kEfbHeight = 528;
constexpr uint32_t kToXfb = 1u << 14, kHalfSize = 1u << 9;

// Copy execute value for a copy format field (bit 3 stays bit 3, bits 0-2 go to 4-6).
constexpr uint32_t field(unsigned f) { return (f & 8) | (f & 7) << 4; }

// Sizes are sent less one, with the height from bit 10 up, and the destination in units of 32
// bytes: kDest becomes 0x2000. Register 0x52 has to come last, because writing it performs the
// copy with whatever the others hold.
Stream copy(uint32_t dest, unsigned w, unsigned h, uint32_t execute) {
    return Stream().bp(0x49, 0).bp(0x4A, (w - 1) | (h - 1) << 10).bp(0x4B, dest >> 5).bp(0x52, execute);
}

// Or-ing in 0x80000000 serves both memories: physical 0x10000000, where MEM2 starts, becomes
// 0x90000000.
void guest_write(uint32_t physical, const Bytes& bytes) { mem_write(0x80000000u | physical, bytes.data(), bytes.size()); }
Bytes guest_read(uint32_t physical, size_t n) {
    Bytes out(n);
    mem_read(0x80000000u | physical, out.data(), n);
    return out;
}

// The pixels the stand-in's EFB holds.
uint32_t efb_argb(size_t i) { return 0xFF000000u | uint32_t(i); }
// Differs from the colour pattern at every index, so a peek that returned the wrong one of the two
// would be caught.
uint32_t efb_z(size_t i) { return uint32_t(i * 3 + 1) & 0xFFFFFF; }

// Builds the address the guest would use, with x from bit 2, y from bit 12 and depth at bit 22.
// peek(3, 5) reads 0xC800500C. Coordinates up to 1023 fit without spilling into the next field.
uint32_t peek(unsigned x, unsigned y, bool depth = false) {
    return g_efb_peek(0xC8000000u | x << 2 | y << 12 | (depth ? 1u << 22 : 0), 4);
}

// Serves EFB read-backs with the pattern above and copy read-backs with one
// colour, remembering what each copy request asked for.
struct ReadbackServer {
    uint8_t colour[4] = {255, 255, 255, 255};
    // Guards the three fields below, which are written while a read-back is being served and read
    // by the test.
    std::mutex mx;
    uint32_t copy_address = 0;
    int copy_w = 0, copy_h = 0;

    void operator()(uint32_t address, ReadbackTargets& t) {
        // Address zero asks for the EFB itself, as separate colour and depth arrays. Any other
        // address names a copy, which is answered as four bytes per pixel at the size the request
        // gives.
        if (address == 0) {
            t.argb->resize(kEfbWidth * kEfbHeight);
            t.z->resize(kEfbWidth * kEfbHeight);
            for (size_t i = 0; i < t.argb->size(); ++i) (*t.argb)[i] = efb_argb(i), (*t.z)[i] = efb_z(i);
            return;
        }
        std::lock_guard<std::mutex> lock(mx);
        copy_address = address, copy_w = t.width, copy_h = t.height;
        t.rgba->resize(size_t(t.width) * t.height * 4);
        for (size_t i = 0; i < t.rgba->size(); ++i) (*t.rgba)[i] = colour[i % 4];
    }
};

class GxEfbCopies : public testing::Test {
protected:
    void SetUp() override { gxtest::start_recording(); }
};

// The size counts whole blocks. 320 x 264 in RGBA8 is 80 x 66 blocks of 4 x 4 texels at 64 bytes
// each, and a 3 x 2 copy in format 0 still takes a full 32-byte block. The copy at 0x017FFFE0
// needs 128 bytes with only 32 left in MEM1, so it is not entered.
TEST_F(GxEfbCopies, TextureCopyEntersTheTable) {
    struct Case {
        const char* name;
        uint32_t dest;
        unsigned w, h;
        uint32_t execute;
        bool entered;
        uint32_t format, copy_w, copy_h;
        uint64_t size;
    };
    const Case cases[] = {
        {"half-size RGBA8 of the whole EFB", kDest, 640, 528, kHalfSize | field(6), true, 6, 320, 264, 80 * 66 * 64},
        {"field 8 lands as I8", kDest, 64, 32, field(8), true, 1, 64, 32, 2048},
        {"field 7 lands as I8", kDest, 8, 4, field(7), true, 1, 8, 4, 32},
        {"field 11 lands as IA8", kDest, 4, 4, field(11), true, 3, 4, 4, 32},
        {"odd half size rounds up", kDest, 5, 3, kHalfSize | field(0), true, 0, 3, 2, 32},
        {"into MEM2", 0x10000000, 4, 4, field(4), true, 4, 4, 4, 32},
        {"running past MEM1", 0x017FFFE0, 8, 8, field(4), false, 0, 0, 0, 0},
        {"between MEM1 and MEM2", 0x01800000, 4, 4, field(4), false, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gxtest::start_recording();
        // The refused destinations do not lie wholly in mapped memory, so only the accepted ones
        // are filled.
        if (c.entered) guest_write(c.dest, Bytes(c.size, 0x5A));
        // Cleared so that the 0xFF found afterwards, one bit for each of the eight texture maps,
        // can only have been set by the copy. That holds for refused copies too.
        g_gx->tex_dirty = 0;
        gxtest::parse_all(copy(c.dest, c.w, c.h, c.execute).bytes);
        EXPECT_EQ(g_gx->tex_dirty, 0xFF);
        const gxtest::Records r = gxtest::drain();
        ASSERT_FALSE(r.empty());
        EXPECT_EQ(uint32_t{r.back().bp().word}, 0x52000000u | c.execute) << describe(r);
        if (!c.entered) {
            EXPECT_TRUE(g_gx->copies.empty());
            continue;
        }
        ASSERT_EQ(g_gx->copies.size(), 1u);
        const auto it = g_gx->copies.find(c.dest);
        ASSERT_NE(it, g_gx->copies.end());
        const CopyEntry& e = it->second;
        EXPECT_EQ(e.format, c.format);
        EXPECT_EQ(e.width, c.copy_w);
        EXPECT_EQ(e.height, c.copy_h);
        EXPECT_EQ(e.size, c.size);
        // The copy itself leaves guest memory alone, so the hash covers what was there before. A
        // later mismatch therefore means that the guest has written over the range.
        const Bytes before(c.size, 0x5A);
        EXPECT_EQ(e.hash, gx_content_hash(before.data(), before.size())) << "hash of the bytes the copy covers";
    }
}

TEST_F(GxEfbCopies, CopyToExternalFrameBufferRecordsAFrame) {
    gxtest::parse_all(copy(kDest, 640, 480, kToXfb | kHalfSize).bytes);
    EXPECT_TRUE(g_gx->copies.empty());
    EXPECT_TRUE(g_graphics_handover_due);
    EXPECT_EQ(g_gx->st[kStFrames], 1u);
    gx_submit_pending();
    EXPECT_EQ(render_queue_frames(), 1);
    const gxtest::Records r = gxtest::drain();
    // The frame record must come directly after the register write that caused it, as the last
    // record of the stream.
    ASSERT_GE(r.size(), 2u);
    EXPECT_EQ(r[r.size() - 2].kind, kRecBp) << describe(r);
    EXPECT_EQ(uint32_t{r[r.size() - 2].bp().word}, 0x52000000u | kToXfb | kHalfSize) << describe(r);
    EXPECT_EQ(r.back().kind, kRecFrame) << describe(r);
}

TEST_F(GxEfbCopies, CopyIsReadAsTextureUntilTheGuestWritesThere) {
    Stream s;
    gxtest::position_only_format(s);
    s.bp(0x28, 0x40);
    gxtest::texture_map(s, 0, kDest, 4, 4, 4);  // RGB565, as copied below
    // Memory is filled before the copy is made, since the copy's hash is taken from these bytes.
    // Filling it afterwards would look like a guest write and end the copy's use as a texture.
    guest_write(kDest, Bytes(32, 0));
    gxtest::parse_all(s.bytes);
    gxtest::parse_all(copy(kDest, 4, 4, field(4)).bytes);
    auto draw = [](Stream t) {
        gxtest::parse_all(gxtest::draw_triangle(t).bytes);
        return gxtest::texture_records(gxtest::drain());
    };

    const gxtest::Records first = draw(Stream());
    ASSERT_EQ(first.size(), 1u) << describe(first);
    EXPECT_EQ(first[0].kind, kRecBindCopy);
    EXPECT_EQ(gxtest::map(first[0]), 0);
    EXPECT_EQ(gxtest::source(first[0]), kDest);
    // Sends the map's address register again with the same value. No new record may come from
    // that, as the copy is already bound to the map.
    EXPECT_TRUE(draw(Stream().bp(0x94, kDest >> 5)).empty()) << "still bound";

    guest_write(kDest, Bytes(32, 0xFF));
    // The bytes no longer match the copy's hash, so the texture is decoded from memory instead.
    // Sixteen texels at four bytes each make the 64 bytes expected.
    const gxtest::Records decoded = draw(Stream().bp(0x66, 0));
    ASSERT_EQ(decoded.size(), 1u) << describe(decoded);
    EXPECT_EQ(decoded[0].kind, kRecTexture);
    EXPECT_EQ(gxtest::texels(decoded[0]), Bytes(64, 0xFF)) << "white texels from memory";

    // A new copy to the same place takes a new hash, now over the 0xFF bytes, so the map goes back
    // to the copy.
    const gxtest::Records recopied = draw(copy(kDest, 4, 4, field(4)));
    ASSERT_EQ(recopied.size(), 1u) << describe(recopied);
    EXPECT_EQ(recopied[0].kind, kRecBindCopy);
}

// Storing the same bytes counts as a write but leaves the hash as it was, so the copy remains the
// source. A single changed byte, the last of the 32, is enough to end that.
TEST_F(GxEfbCopies, CopyCheckSeesEveryKindOfWrite) {
    const struct {
        const char* what;
        std::function<void()> write;
        bool still_the_copy;
    } cases[] = {
        {"nothing written", [] {}, true},
        {"the same bytes stored", [] { guest_write(kDest + 8, Bytes(8, 0x5A)); }, true},
        {"one byte changed", [] { gx_ram(kDest + 31)[0] = 0x5B; }, false},
        {"written by the kernel",
         [] {
             const int fd = open("/dev/zero", O_RDONLY);
             // The range is released from the write watch before the kernel stores into it. The 32
             // zeroes that pread brings differ from the 0x5A bytes the hash was taken over.
             write_watch_release(gx_ram(kDest), 32);
             ASSERT_EQ(pread(fd, gx_ram(kDest), 32, 0), 32);
             close(fd);
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        gxtest::start_recording();
        Stream s;
        gxtest::position_only_format(s);
        s.bp(0x28, 0x40);
        gxtest::texture_map(s, 0, kDest, 4, 4, 4);
        guest_write(kDest, Bytes(32, 0x5A));
        gxtest::parse_all(s.bytes);
        gxtest::parse_all(copy(kDest, 4, 4, field(4)).bytes);
        c.write();
        Stream t;
        gxtest::parse_all(gxtest::draw_triangle(t).bytes);
        const gxtest::Records r = gxtest::texture_records(gxtest::drain());
        ASSERT_EQ(r.size(), 1u) << describe(r);
        EXPECT_EQ(r[0].kind, c.still_the_copy ? kRecBindCopy : kRecTexture) << describe(r);
        // A copy found unchanged is watched again: its next check takes no hash.
        const CopyEntry& e = g_gx->copies.at(kDest);
        EXPECT_EQ(write_watch_unwritten(gx_ram(kDest), e.size, e.unwritten_since), c.still_the_copy);
    }
}

class GxEfbPeeks : public GxEfbCopies {
protected:
    // Belongs to the fixture so that it outlives the VideoStandIn each test creates as a local,
    // whose callback refers to it.
    ReadbackServer server;
};

// A read-back fetches colour and depth together, so three peeks of both kinds cost one. Drawing
// makes the kept pixels stale: the next peek asks again, and the one after it is served from the
// second read-back.
TEST_F(GxEfbPeeks, OneReadBackServesPeeksUntilSomethingIsDrawn) {
    gxtest::VideoStandIn video([this](uint32_t a, ReadbackTargets& t) { server(a, t); });
    EXPECT_EQ(peek(3, 5), efb_argb(5 * 640 + 3));
    EXPECT_EQ(peek(639, 527), efb_argb(527 * 640 + 639));
    EXPECT_EQ(peek(10, 20, true), efb_z(20 * 640 + 10)) << "bit 22 reads depth";
    EXPECT_EQ(video.readbacks(), 1);

    Stream s;
    gxtest::position_only_format(s);
    gxtest::parse_all(gxtest::draw_triangle(s).bytes);
    EXPECT_EQ(peek(4, 5), efb_argb(5 * 640 + 4));
    EXPECT_EQ(video.readbacks(), 2);
    const gxtest::Records seen = video.records();
    EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [](const RecordView& r) { return r.kind == kRecDraw; }))
        << "the draw was handed over before the read-back";
    EXPECT_EQ(peek(5, 5), efb_argb(5 * 640 + 5));
    EXPECT_EQ(video.readbacks(), 2);
}

// The EFB is 640 x 528, so column 640 and row 528 are the first outside. The range is checked
// against the coordinates, not a flat index, which for (640, 0) would land on the first pixel of
// row 1.
TEST_F(GxEfbPeeks, OutsideTheEfbReadsZero) {
    gxtest::VideoStandIn video([this](uint32_t a, ReadbackTargets& t) { server(a, t); });
    const struct {
        unsigned x, y;
        bool depth;
    } cases[] = {{640, 0, false}, {0, 528, false}, {640, 0, true}, {1023, 1023, false}};
    for (const auto& c : cases) EXPECT_EQ(peek(c.x, c.y, c.depth), 0u) << c.x << "," << c.y;
    EXPECT_EQ(video.readbacks(), 1) << "the first peek still reads back";
}

TEST_F(GxEfbPeeks, WithoutRendererPeeksReadZeroAndCopiesStayOnTheGpu) {
    gxtest::VideoStandIn video([this](uint32_t a, ReadbackTargets& t) { server(a, t); });
    gx_start(false);
    gxtest::parse_all(copy(kDest, 4, 4, field(6)).bytes);
    EXPECT_EQ(g_gx->copies.count(kDest), 1u) << "texture copies are still entered";
    EXPECT_EQ(peek(3, 5), 0u);
    EXPECT_FALSE(gx_copy_to_ram(kDest));
    EXPECT_EQ(video.readbacks(), 0);
}

// Writing to memory changes the bytes from 0x5A to 0xFF, which would normally end the copy's use
// as a texture. The copy has to be matched against the new bytes for the later draw to bind it
// again.
TEST_F(GxEfbPeeks, CopyToRamWritesEncodedTexelsAndStaysTheSource) {
    gxtest::VideoStandIn video([this](uint32_t a, ReadbackTargets& t) { server(a, t); });
    Stream s;
    gxtest::position_only_format(s);
    s.bp(0x28, 0x40);
    gxtest::texture_map(s, 0, kDest, 6, 8, 8);
    guest_write(kDest, Bytes(256, 0x5A));
    gxtest::parse_all(s.bytes);
    gxtest::parse_all(copy(kDest, 8, 8, field(6)).bytes);

    ASSERT_TRUE(gx_copy_to_ram(kDest));
    {
        std::lock_guard<std::mutex> lock(server.mx);
        EXPECT_EQ(server.copy_address, kDest);
        EXPECT_EQ(server.copy_w, 8);
        EXPECT_EQ(server.copy_h, 8);
    }
    // Every channel of the served colour is 255, so this shows that all 8 x 8 x 4 bytes are
    // written but not their order, which the next test checks.
    EXPECT_EQ(guest_read(kDest, 256), Bytes(256, 0xFF)) << "four blocks of A,R pairs then G,B pairs, all FF";

    Stream draw;
    gxtest::parse_all(gxtest::draw_triangle(draw).bytes);
    const gxtest::Records r = gxtest::texture_records(gxtest::Records(g_gx->rec));
    ASSERT_EQ(r.size(), 1u) << describe(r);
    EXPECT_EQ(r[0].kind, kRecBindCopy) << "the bytes written are the copy's, so the copy stays bound";
}

// A 6 x 4 RGBA8 copy takes two 4 x 4 blocks; the texels past the right edge
// are written as zero.
TEST_F(GxEfbPeeks, CopyToRamTilesRgba8AndZeroesPastTheEdge) {
    gxtest::VideoStandIn video([this](uint32_t a, ReadbackTargets& t) { server(a, t); });
    const uint8_t r = 0x11, g = 0x22, b = 0x33, a = 0x44;
    server.colour[0] = r, server.colour[1] = g, server.colour[2] = b, server.colour[3] = a;
    guest_write(kDest, Bytes(128, 0x5A));
    gxtest::parse_all(copy(kDest, 6, 4, field(6)).bytes);
    ASSERT_TRUE(gx_copy_to_ram(kDest));

    Bytes want;
    // Each block is 64 bytes: sixteen A,R pairs, then sixteen G,B pairs. Block 1 covers columns 4
    // to 7 of a copy six wide, so only its first two columns are inside. Its first row is 44 11 44
    // 11 followed by four zero bytes.
    for (int block = 0; block < 2; ++block)
        for (int half = 0; half < 2; ++half)
            for (int t = 0; t < 16; ++t) {
                const bool inside = block == 0 || t % 4 < 2;
                want.push_back(inside ? (half ? g : a) : 0);
                want.push_back(inside ? (half ? b : r) : 0);
            }
    EXPECT_EQ(guest_read(kDest, 128), want);
}

TEST_F(GxEfbPeeks, CopyToRamRefusesUnknownCopiesAndOtherFormats) {
    gxtest::VideoStandIn video([this](uint32_t a, ReadbackTargets& t) { server(a, t); });
    EXPECT_FALSE(gx_copy_to_ram(kDest)) << "no copy there";
    // Put into the table by hand, because a copy made with field 8 is entered as format 1 and
    // would not give this case.
    g_gx->copies[kDest] = CopyEntry{32, 0, 8, 8, 8};
    EXPECT_FALSE(gx_copy_to_ram(kDest)) << "format 8";
    // Both refusals happen before the video thread is asked for any pixels.
    EXPECT_EQ(video.readbacks(), 0);
}

}  // namespace

// The texture cache before each draw: which maps the TEV reads, uploads of
// decoded texels, binds of cached textures, the invalidation rule, palettes,
// mipmap levels, maps that cannot be read, and the texture dump.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "gx/content_hash.h"
#include "gx/texture_cache.h"
#include "tests/support/gx_stream.h"

namespace {

using Bytes = std::vector<uint8_t>;
using gxtest::Stream;

// Kept as a physical address because the map registers take physical addresses; guest_write adds
// the virtual base when the test fills the memory behind it.
constexpr uint32_t kTexture = 0x00010000;  // physical
constexpr unsigned kI8 = 1, kRgb565 = 4, kC8 = 9;

// Setting the top bit turns a physical address into the guest's virtual one, which is what
// mem_write is given here.
void guest_write(uint32_t physical, const Bytes& bytes) { mem_write(0x80000000u | physical, bytes.data(), bytes.size()); }

// Big-endian 16-bit texels or palette entries.
Bytes be16_values(const std::vector<uint16_t>& values) {
    Bytes out;
    for (uint16_t v : values) {
        out.push_back(uint8_t(v >> 8));
        out.push_back(uint8_t(v));
    }
    return out;
}

// Sixteen texels of two bytes make one 32-byte block, the smallest unit an RGB565 texture
// occupies. With a single colour the order of texels in the block plays no part.
Bytes rgb565_4x4(uint16_t fill) { return be16_values(std::vector<uint16_t>(16, fill)); }

using Rgba = std::vector<uint8_t>;

// Texel `index` of an upload, counting through all its levels.
Rgba texel(const RecordView& r, size_t index) {
    // An uploaded texel is four bytes, R, G, B, A. The index must lie inside the upload, as
    // nothing here checks it.
    return {r.texels().begin() + 4 * index, r.texels().begin() + 4 * index + 4};
}

// SetUp starts a new recording for each test, which is why the tests can expect the first texture
// to get id 1. Within a test the register state carries over from one draw to the next, so a later
// stream needs to hold only the registers that change.
class GxTextureCache : public testing::Test {
protected:
    void SetUp() override { gxtest::start_recording(); }

    // Vertex format and a one-stage TEV reading map 0.
    static Stream base() {
        Stream s;
        gxtest::position_only_format(s);
        // Stage 0's half of the order register: bit 6 enables the texture and the low bits choose
        // map 0. Register 0x00 is left alone, and a stage count of zero there means one stage.
        s.bp(0x28, 0x40);
        return s;
    }
    // Parses `s` followed by a triangle; the texture records it produced.
    static gxtest::Records draw(Stream s) {
        // The triangle is what makes the cache look at the maps, since its work is done before a
        // draw. Draining afterwards leaves the next call with its own records only.
        gxtest::draw_triangle(s);
        gxtest::parse_all(s.bytes);
        return gxtest::texture_records(gxtest::drain());
    }
    // Marks map 0 dirty without changing it.
    static Stream touch_map0() { return Stream().bp(0x94, g_gx->bp[0x94]); }
};

// The result is a mask with bit m set for map m. Register 0x00 holds the TEV stage count less one
// from bit 10 and the indirect stage count from bit 16. In the odd case, 2 << 10 means three
// stages: maps 1 and 2 from 0x28 and map 4 from the low half of 0x29 give 2 + 4 + 16 = 0x16, while
// map 7 belongs to a fourth stage and stays out.
TEST(GxTextureUsedMaps, FollowsTevOrdersAndIndirectStages) {
    struct Case {
        const char* name;
        std::vector<std::pair<uint8_t, uint32_t>> bp;
        uint8_t used;
    };
    // The even stage is in the low 12 bits and the odd stage starts at bit 12; 0x40 is the enable
    // bit in each half.
    const uint32_t both_3_5 = (0x40 | 3) | (0x40 | 5) << 12;
    const Case cases[] = {
        {"one stage reads only the low half", {{0x28, both_3_5}}, 1 << 3},
        {"two stages read both halves", {{0x00, 1 << 10}, {0x28, both_3_5}}, 1 << 3 | 1 << 5},
        {"a disabled half is skipped", {{0x00, 1 << 10}, {0x28, 3 | (0x40 | 5) << 12}}, 1 << 5},
        {"odd final stage", {{0x00, 2 << 10}, {0x28, (0x40 | 1) | (0x40 | 2) << 12}, {0x29, (0x40 | 4) | (0x40 | 7) << 12}},
         0x16},
        {"sixteen stages", {{0x00, 15 << 10}, {0x2F, (0x40 | 6) << 12}}, 1 << 6},
        {"two indirect stages", {{0x00, 2 << 16}, {0x27, 6 | 7 << 6 | 1 << 12}}, 0xC0},
        {"four indirect stages", {{0x00, 4 << 16}, {0x27, 1 | 2 << 6 | 3 << 12 | 4 << 18}}, 0x1E},
        {"indirect order without indirect stages", {{0x27, 5}}, 0},
    };
    for (const Case& c : cases) {
        // Registers a case does not list stay zero: one TEV stage, no enabled texture and no
        // indirect stages. That is why the sixteen-stage case yields map 6 alone, although every
        // stage's order is read.
        uint32_t bp[256] = {};
        for (const auto& [reg, value] : c.bp) bp[reg] = value;
        EXPECT_EQ(gx_used_maps(bp), c.used) << c.name;
    }
}

TEST_F(GxTextureCache, FirstUseUploadsDecodedTexelsLaterUsesRecordNothing) {
    std::vector<uint16_t> texels(16, 0x0000);
    texels[0] = 0xF800;
    texels[1] = 0x07E0;
    // A 4 x 4 texture is a single block stored row by row, so index 4 is the first texel of the
    // second row, both in guest memory and in the upload.
    texels[4] = 0x001F;
    // Tests the widening to 8 bits by repeating the top bits. 0x8410 is red 16, green 32, blue 16:
    // 16 becomes 16 << 3 | 16 >> 2 = 132, and 32 becomes 32 << 2 | 32 >> 4 = 130.
    texels[15] = 0x8410;
    guest_write(kTexture, be16_values(texels));

    Stream s = base();
    gxtest::texture_map(s, 0, kTexture, kRgb565, 4, 4);
    const gxtest::Records first = draw(s);
    ASSERT_EQ(first.size(), 1u) << describe(first);
    const RecordView& up = first[0];
    EXPECT_EQ(up.kind, kRecTexture);
    EXPECT_EQ(gxtest::map(up), 0);
    EXPECT_EQ(gxtest::source(up), 1u);
    EXPECT_EQ(uint16_t{up.texture().width}, 4);
    EXPECT_EQ(uint16_t{up.texture().height}, 4);
    EXPECT_EQ(up.texture().levels, 1);
    ASSERT_EQ(up.texels().size(), 64u);
    EXPECT_EQ(texel(up, 0), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(texel(up, 1), (Rgba{0, 255, 0, 255}));
    EXPECT_EQ(texel(up, 2), (Rgba{0, 0, 0, 255}));
    EXPECT_EQ(texel(up, 4), (Rgba{0, 0, 255, 255}));
    EXPECT_EQ(texel(up, 15), (Rgba{132, 130, 132, 255}));

    // The empty stream only draws, so no map register is written at all; the next line writes one
    // and still expects no record, because the texture found is the one already bound.
    EXPECT_TRUE(draw(Stream()).empty()) << "same state again";
    EXPECT_TRUE(draw(touch_map0()).empty()) << "map registers rewritten with the same values";
}

TEST_F(GxTextureCache, CpuRewriteShowsOnlyAfterInvalidation) {
    guest_write(kTexture, rgb565_4x4(0xFFFF));
    Stream s = base();
    gxtest::texture_map(s, 0, kTexture, kRgb565, 4, 4);
    ASSERT_EQ(draw(s).size(), 1u);

    // The map is made dirty after the memory has changed, so the cache does look the texture up
    // again. It still has to answer from its entry, without noticing the new bytes, until an
    // invalidation arrives.
    guest_write(kTexture, rgb565_4x4(0x0000));
    const gxtest::Records stale = draw(touch_map0());
    EXPECT_TRUE(stale.empty()) << describe(stale);

    // Register 0x66 is the texture invalidation. No map register is written with it, so the
    // invalidation alone must cause the next draw to check the memory again.
    const gxtest::Records fresh = draw(Stream().bp(0x66, 0));
    ASSERT_EQ(fresh.size(), 1u) << describe(fresh);
    EXPECT_EQ(fresh[0].kind, kRecTexture);
    EXPECT_EQ(gxtest::source(fresh[0]), 1u) << "the entry keeps its id";
    EXPECT_EQ(texel(fresh[0], 0), (Rgba{0, 0, 0, 255}));

    // Invalidation leads to a comparison, not to an unconditional upload: with the same bytes in
    // memory the draw records nothing. Games that invalidate often rely on this being cheap.
    const gxtest::Records unchanged = draw(Stream().bp(0x66, 0));
    EXPECT_TRUE(unchanged.empty()) << describe(unchanged);
}

TEST_F(GxTextureCache, MapsReadingTheSameTextureShareOneId) {
    guest_write(kTexture, rgb565_4x4(0x1234));
    Stream s;
    gxtest::position_only_format(s);
    // 1 << 10 selects two stages; stage 0 reads map 0 and stage 1 reads map 1. Both must be in
    // use, since a map that no stage reads is not looked up.
    s.bp(0x00, 1 << 10).bp(0x28, 0x40 | (0x40 | 1) << 12);
    gxtest::texture_map(s, 0, kTexture, kRgb565, 4, 4);
    gxtest::texture_map(s, 1, kTexture, kRgb565, 4, 4);
    const gxtest::Records r = draw(s);
    ASSERT_EQ(r.size(), 2u) << describe(r);
    EXPECT_EQ(r[0].kind, kRecTexture);
    EXPECT_EQ(gxtest::map(r[0]), 0);
    EXPECT_EQ(gxtest::source(r[0]), 1u);
    // Maps are handled in ascending order, so map 0 brings the texels and map 1 needs only a bind
    // to the id that now exists.
    EXPECT_EQ(r[1].kind, kRecBindTexture);
    EXPECT_EQ(gxtest::map(r[1]), 1);
    EXPECT_EQ(gxtest::source(r[1]), 1u);
}

TEST_F(GxTextureCache, EachPaletteMakesItsOwnTexture) {
    constexpr uint32_t kPaletteA = 0x20000, kPaletteB = 0x20200;
    std::vector<uint16_t> a(256, 0), b(256, 0);
    a[0] = 0xF800, a[1] = 0x07E0;  // red, green
    b[0] = 0x001F, b[1] = 0xFFFF;  // blue, white
    guest_write(kPaletteA, be16_values(a));
    guest_write(kPaletteB, be16_values(b));
    // C8 blocks are 8 x 4 texels of one byte, so even the 4 x 4 texture occupies all 32 bytes.
    // Texels other than (1, 0) use entry 0.
    Bytes indices(32, 0);  // one 8 x 4 block: texel (1, 0) uses entry 1
    indices[1] = 1;
    guest_write(kTexture, indices);

    // TLUT loads of 16 lines of 32 bytes into TMEM at 0 and at 512.
    Stream s = base();
    // Each source address, in units of 32 bytes, is written before the load that uses it. In 0x65
    // the low bits give the TMEM offset in units of 512 bytes and bit 10 upwards the number of
    // lines: 16 lines of 32 bytes hold 256 entries of two bytes.
    s.bp(0x64, kPaletteA >> 5).bp(0x65, 0 | 16 << 10).bp(0x64, kPaletteB >> 5).bp(0x65, 1 | 16 << 10);
    constexpr uint32_t kRgb565Palette = 1 << 10;
    gxtest::texture_map(s, 0, kTexture, kC8, 4, 4, 0, 0, 0 | kRgb565Palette);
    const gxtest::Records first = draw(s);
    ASSERT_EQ(first.size(), 1u) << describe(first);
    EXPECT_EQ(gxtest::source(first[0]), 1u);
    EXPECT_EQ(texel(first[0], 0), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(texel(first[0], 1), (Rgba{0, 255, 0, 255}));

    // 0x98 is map 0's palette register. Only the palette offset changes, from 0 to 1, while
    // address, size and indices stay the same; the cache must still make a second texture rather
    // than overwrite the first.
    const gxtest::Records second = draw(Stream().bp(0x98, 1 | kRgb565Palette));
    ASSERT_EQ(second.size(), 1u) << describe(second);
    EXPECT_EQ(second[0].kind, kRecTexture);
    EXPECT_EQ(gxtest::source(second[0]), 2u);
    EXPECT_EQ(texel(second[0], 0), (Rgba{0, 0, 255, 255}));
    EXPECT_EQ(texel(second[0], 1), (Rgba{255, 255, 255, 255}));

    // The entry made with palette A is still there, so going back costs one bind of id 1 and no
    // texels.
    const gxtest::Records again = draw(Stream().bp(0x98, 0 | kRgb565Palette));
    ASSERT_EQ(again.size(), 1u) << describe(again);
    EXPECT_EQ(again[0].kind, kRecBindTexture);
    EXPECT_EQ(gxtest::source(again[0]), 1u);

    // The palette format is part of what tells textures apart: equal palette bytes decode to other
    // colours as RGB5A3, so reusing id 1 here would show wrong ones.
    const gxtest::Records other_format = draw(Stream().bp(0x98, 0 | 2 << 10));
    ASSERT_EQ(other_format.size(), 1u) << describe(other_format);
    EXPECT_EQ(other_format[0].kind, kRecTexture) << "same palette bytes read as RGB5A3";
    EXPECT_EQ(gxtest::source(other_format[0]), 3u);
}

// Each level of an RGB565 texture filled with its own colour; the upload
// shows how many levels were taken and where each was read from.
TEST_F(GxTextureCache, MipmapLevelsFollowFilterAndMaxLod) {
    // The maximum LOD counts in sixteenths of a level and is rounded up: 0x20 is 2.0 and allows
    // levels 0 to 2, so three; 0x21 is just above 2 and needs a fourth. Filters 0 and 4 use no
    // mipmaps, whatever the LOD. The size limits the count too: 4 x 4 has only 4, 2 and 1.
    struct Case {
        unsigned w, h, min_filter, max_lod, levels;
    };
    const Case cases[] = {
        {640, 480, 6, 0x20, 3},  // linear-mipmap-linear
        {640, 480, 2, 0x21, 4},
        {640, 480, 1, 0x00, 1},
        {640, 480, 4, 0x20, 1},  // plain linear
        {4, 4, 6, 0xFF, 3},      // limited by the size
        {8, 2, 1, 0xFF, 4},      // levels of 4 x 1 and smaller still take whole blocks
    };
    const uint16_t level_colour[] = {0x0000, 0xFFFF, 0xF800, 0x001F};
    const Rgba level_rgba[] = {{0, 0, 0, 255}, {255, 255, 255, 255}, {255, 0, 0, 255}, {0, 0, 255, 255}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " filter " << c.min_filter << " max LOD " << c.max_lod);
        // Every case reuses the same address, so the cache and the map state must start afresh for
        // each one.
        gxtest::start_recording();
        uint32_t at = kTexture;
        for (unsigned i = 0; i < 4; ++i) {
            // A side stops shrinking at 1: level 2 of the 8 x 2 texture is 2 x 1, not 2 x 0.
            const unsigned lw = std::max(c.w >> i, 1u), lh = std::max(c.h >> i, 1u);
            // In guest memory each level takes whole 4 x 4 blocks. Level 1 of the 8 x 2 texture is
            // 4 x 1 but fills 16 texels, and the next level starts behind all of them.
            const size_t texels = size_t{(lw + 3) / 4} * ((lh + 3) / 4) * 16;
            const Bytes level = be16_values(std::vector<uint16_t>(texels, level_colour[i]));
            // All four levels are written even if the case expects fewer, so a level taken too
            // many would show up in the count and not depend on stray memory.
            guest_write(at, level);
            at += uint32_t(level.size());
        }
        Stream s = base();
        gxtest::texture_map(s, 0, kTexture, kRgb565, c.w, c.h, c.min_filter << 5, c.max_lod << 8);
        const gxtest::Records r = draw(s);
        ASSERT_EQ(r.size(), 1u) << describe(r);
        ASSERT_EQ(r[0].texture().levels, c.levels);
        EXPECT_EQ(uint16_t{r[0].texture().width}, c.w);
        EXPECT_EQ(uint16_t{r[0].texture().height}, c.h);
        size_t offset = 0;
        for (unsigned i = 0; i < c.levels; ++i) {
            // The upload holds only the visible texels, without the block padding counted above.
            // For 8 x 2 the levels have 16, 4, 2 and 1 texels, 23 in all, or 92 bytes.
            const size_t texels = size_t{std::max(c.w >> i, 1u)} * std::max(c.h >> i, 1u);
            EXPECT_EQ(texel(r[0], offset), level_rgba[i]) << "first texel of level " << i;
            EXPECT_EQ(texel(r[0], offset + texels - 1), level_rgba[i]) << "last texel of level " << i;
            offset += texels;
        }
        EXPECT_EQ(r[0].texels().size(), offset * 4);
    }
}

// An unreadable map must neither stop the draw nor disturb the binding. The good texture is bound
// first so that the end of the test can tell whether the renderer's map 0 was left alone.
TEST_F(GxTextureCache, UnreadableMapWarnsOnceAndKeepsWhatWasBound) {
    guest_write(kTexture, rgb565_4x4(0xFFFF));
    Stream s = base();
    gxtest::texture_map(s, 0, kTexture, kRgb565, 4, 4);
    ASSERT_EQ(draw(s).size(), 1u);

    struct Case {
        uint32_t address;
        unsigned format, w, h;
        const char* warning;
    };
    // The 8 x 8 RGB565 cases need 128 bytes but start 32 bytes before the end of their memory:
    // 0x017FFFE0 before 0x01800000, 0x13FFFFE0 before 0x14000000. Checking only the start address
    // would let them through. 0x01800000 is the first address past MEM1.
    const Case cases[] = {
        {kTexture, 7, 4, 4, "gx: unknown texture format 7\n"},
        {0, kRgb565, 4, 4, "gx: texture outside memory at 0\n"},
        {0x017FFFE0, kRgb565, 8, 8, "gx: texture outside memory at 17FFFE0\n"},  // runs past MEM1
        {0x01800000, kI8, 8, 4, "gx: texture outside memory at 1800000\n"},
        {0x13FFFFE0, kRgb565, 8, 8, "gx: texture outside memory at 13FFFFE0\n"},  // runs past MEM2
    };
    testing::internal::CaptureStderr();
    for (const Case& c : cases) {
        Stream bad;
        gxtest::texture_map(bad, 0, c.address, c.format, c.w, c.h);
        EXPECT_TRUE(draw(bad).empty()) << c.warning;
        // The map is made dirty again with the same bad address, so the lookup fails a second
        // time. The count below proves that this second failure is silent.
        EXPECT_TRUE(draw(touch_map0()).empty()) << c.warning;
    }
    const std::string err = testing::internal::GetCapturedStderr();
    for (const Case& c : cases) {
        size_t count = 0;
        // Each pattern includes the prefix and the newline, so an address that is the ending of
        // another one cannot be counted for it.
        for (size_t at = err.find(c.warning); at != std::string::npos; at = err.find(c.warning, at + 1)) ++count;
        EXPECT_EQ(count, 1u) << c.warning << "in:\n" << err;
    }

    // The bad maps recorded nothing, so texture 1 is still what the renderer has on map 0.
    // Returning to it needs no bind either; a cache that had forgotten the binding would send one.
    Stream back;
    gxtest::texture_map(back, 0, kTexture, kRgb565, 4, 4);
    const gxtest::Records r = draw(back);
    EXPECT_TRUE(r.empty()) << "the renderer still has texture 1 on map 0:\n" << describe(r);

    Stream mem2;
    // The start of MEM2 is a valid texture address. Nothing has been written there, so the test
    // checks only that an upload happens and not its colours.
    gxtest::texture_map(mem2, 0, 0x10000000, kRgb565, 4, 4);
    const gxtest::Records high = draw(mem2);
    ASSERT_EQ(high.size(), 1u) << describe(high);
    EXPECT_EQ(high[0].kind, kRecTexture);
}

// Sets a variable for the length of a scope. The destructor removes it and does not bring back an
// earlier value. Only the name's pointer is kept, so the name must outlive the object, as the
// string literals used here do.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) { setenv(name, value.c_str(), 1); }
    ~ScopedEnv() { unsetenv(name_); }

private:
    const char* name_;
};

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(GxTextureDump, WritesEachPictureOnceAndLeavesExistingFiles) {
    namespace fs = std::filesystem;
    // mkdtemp replaces the six X characters in place, so the template must be a writable string,
    // and it holds the real folder name afterwards.
    std::string dir_template = testing::TempDir() + "texdumpXXXXXX";
    ASSERT_NE(mkdtemp(dir_template.data()), nullptr);
    const fs::path dir = dir_template;
    ScopedEnv dump_dir("PELLAM_TEXDUMP", dir.string());
    ScopedEnv dump_min("PELLAM_TEXDUMP_MIN", "16");
    gxtest::start_recording();

    const Bytes white = rgb565_4x4(0xFFFF), black = rgb565_4x4(0x0000);
    // The name is made from the hash of the texels as they lie in guest memory, big-endian and
    // undecoded, followed by the format number and the size. Hashing decoded colours would give
    // another name.
    auto file_for = [&](const Bytes& texels) {
        char name[64];
        snprintf(name, sizeof name, "%016llX_f4_4x4.png",
                 static_cast<unsigned long long>(gx_content_hash(texels.data(), texels.size())));
        return dir / name;
    };
    // True only if the draw produced exactly one record and that was an upload. Each step asserts
    // it, because a draw that uploads nothing would make the checks on the files pass without
    // testing anything.
    auto upload = [](Stream s) {
        gxtest::draw_triangle(s);
        gxtest::parse_all(s.bytes);
        const gxtest::Records r = gxtest::texture_records(gxtest::drain());
        return r.size() == 1 && r[0].kind == kRecTexture;
    };

    guest_write(kTexture, white);
    Stream s;
    gxtest::position_only_format(s);
    s.bp(0x28, 0x40);
    gxtest::texture_map(s, 0, kTexture, kRgb565, 4, 4);
    ASSERT_TRUE(upload(s));
    EXPECT_EQ(read_file(file_for(white)).substr(0, 8), "\x89PNG\r\n\x1a\n");
    EXPECT_EQ(g_gx->dumped, 1u);

    // The file is there before black is first uploaded. The upload still has to happen, but the
    // file keeps its content and the counter stays at 1.
    std::ofstream(file_for(black)) << "kept";
    guest_write(kTexture, black);
    ASSERT_TRUE(upload(Stream().bp(0x66, 0)));
    EXPECT_EQ(read_file(file_for(black)), "kept");
    EXPECT_EQ(g_gx->dumped, 1u);

    // White was dumped earlier and its entry now holds black, so this is a real second upload of a
    // known picture. Changing the file first makes a second write visible.
    std::ofstream(file_for(white)) << "mine";
    guest_write(kTexture, white);
    ASSERT_TRUE(upload(Stream().bp(0x66, 0)));
    EXPECT_EQ(read_file(file_for(white)), "mine") << "a picture seen before is not written again";
    EXPECT_EQ(g_gx->dumped, 1u);

    // The overload with an error code does not throw, so a failed cleanup cannot fail the test.
    std::error_code ignored;
    fs::remove_all(dir, ignored);
}

}  // namespace

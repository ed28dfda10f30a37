// Button glyphs through the texture front end itself: a guest texture whose
// hash is a known prompt's comes out of the cache as the picture of the set
// in force, and is decoded again (to the other set's picture, or back to the
// game's own texels) when the set changes.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "gx/content_hash.h"
#include "gx/texture_cache.h"
#include "tests/support/gx_stream.h"
#include "video/glyphs.h"

namespace {

namespace fs = std::filesystem;

// The game's L button picture (no other test draws it: the glyph code keeps
// every picture and drawing it made for the rest of the process).
constexpr uint64_t kPromptL = 0xb3334b4f22df340eull;
constexpr uint32_t kTexture = 0x00020000;            // physical
constexpr unsigned kRgb565 = 4, kSize = 8;           // 8 x 8 texels, 128 bytes

// Bytes of `length` (a multiple of 8) whose content hash is `target`: the
// given fill with its last eight bytes solved for (each step of the hash can
// be undone).
std::vector<uint8_t> with_hash(std::vector<uint8_t> bytes, uint64_t target) {
    constexpr uint64_t kMul = 0xff51afd7ed558ccdull;
    uint64_t h = bytes.size() ^ 0x9e3779b97f4a7c15ull;
    for (size_t i = 0; i + 8 < bytes.size(); i += 8) {
        uint64_t word;
        std::memcpy(&word, &bytes[i], 8);
        h ^= word;
        h *= kMul;
        h ^= h >> 29;
    }
    uint64_t inverse = kMul;  // Newton's iteration for the inverse modulo 2^64
    for (int i = 0; i < 6; ++i) inverse *= 2 - kMul * inverse;
    uint64_t x = target;
    x ^= (x >> 29) ^ (x >> 58);
    const uint64_t last = (x * inverse) ^ h;
    std::memcpy(&bytes[bytes.size() - 8], &last, 8);
    return bytes;
}

class GlyphsThroughTheTextureCache : public testing::Test {
protected:
    void SetUp() override {
        old_dir = fs::current_path();
        std::string tmpl = (fs::temp_directory_path() / "glyph_cache_XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        root = tmpl;
        fs::current_path(root);
        picture("xbox/l.png", SDL_Color{255, 0, 0, 255});
        picture("playstation/l.png", SDL_Color{0, 0, 255, 255});
        gxtest::start_recording();
        // The game's own picture: green, 0x07E0 in RGB565.
        std::vector<uint8_t> texels;
        for (unsigned i = 0; i < kSize * kSize; ++i) texels.insert(texels.end(), {0x07, 0xE0});
        texels = with_hash(texels, kPromptL);
        ASSERT_EQ(gx_content_hash(texels.data(), texels.size()), kPromptL);
        mem_write(0x80000000u | kTexture, texels.data(), texels.size());
    }
    void TearDown() override {
        glyphs_init("auto", true);
        fs::current_path(old_dir);
        fs::remove_all(root);
    }
    static void picture(const std::string& rel, SDL_Color c) {
        fs::create_directories(fs::path("textures/buttons/" + rel).parent_path());
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 16, 16, 32, SDL_PIXELFORMAT_ABGR8888);
        SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, c.r, c.g, c.b, c.a));
        ASSERT_EQ(IMG_SavePNG(s, ("textures/buttons/" + rel).c_str()), 0);
        SDL_FreeSurface(s);
    }
    // One frame of the game: loads the prompt into map 0 and draws with it;
    // the texture records the front end made.
    static gxtest::Records frame() {
        gxtest::Stream s;
        gxtest::position_only_format(s);
        s.bp(0x28, 0x40);
        gxtest::texture_map(s, 0, kTexture, kRgb565, kSize, kSize);
        gxtest::draw_triangle(s);
        gxtest::parse_all(s.bytes);
        return gxtest::texture_records(gxtest::drain());
    }
    // Texel (x, y) of the frame's one upload, or empty when nothing was decoded.
    static std::vector<uint8_t> uploaded(const gxtest::Records& records, int x, int y) {
        for (const RecordView& r : records)
            if (r.kind == kRecTexture) {
                const size_t at = (size_t(y) * kSize + x) * 4;
                return {r.texels().begin() + at, r.texels().begin() + at + 4};
            }
        return {};
    }

    fs::path old_dir;
    std::string root;
};

TEST_F(GlyphsThroughTheTextureCache, ThePromptFollowsTheSetAndIsDecodedAgainWhenItChanges) {
    using Texel = std::vector<uint8_t>;
    const Texel red{255, 0, 0, 255}, blue{0, 0, 255, 255}, green{0, 255, 0, 255}, clear{0, 0, 0, 0};

    glyphs_init("xbox", true);
    gxtest::Records r = frame();
    EXPECT_EQ(uploaded(r, 4, 4), red) << describe(r);
    EXPECT_EQ(uploaded(r, 0, 0), clear) << "the picture is drawn inside a one-texel margin";
    EXPECT_EQ(uploaded(frame(), 4, 4), Texel{}) << "decoded again with nothing changed";

    glyphs_init("playstation", true);  // another family: the epoch moves on
    r = frame();
    EXPECT_EQ(uploaded(r, 4, 4), blue) << describe(r);
    EXPECT_EQ(uploaded(frame(), 4, 4), Texel{});

    glyphs_init("original", true);
    EXPECT_EQ(uploaded(frame(), 4, 4), green) << "the game's own picture did not come back";

    // A change of the face-button mode alone does not move the epoch; the
    // menu's refresh after it does.
    glyphs_init("xbox", true);
    EXPECT_EQ(uploaded(frame(), 4, 4), red);
    glyphs_init("xbox", false);
    EXPECT_EQ(uploaded(frame(), 4, 4), Texel{});
    glyphs_refresh();
    EXPECT_EQ(uploaded(frame(), 4, 4), red);
}

}  // namespace

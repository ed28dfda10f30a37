/*
 * Feeds the glyph code a set name, a face-button mode and device changes, then checks the family
 * it picks, the texels it redraws and the lines it logs. Each test runs inside its own temporary
 * directory, because pictures are found by relative path, and writes flat-coloured PNGs there
 * before the first draw that needs them. glyphs_apply edits a four-byte-per-texel buffer in place,
 * so a prompt left alone is shown by comparing the buffer with its original fill.
 */
#include "video/glyphs.h"

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "tests/frontend/log_capture.h"
#include "video/pad_mapping.h"

namespace {

namespace fs = std::filesystem;

constexpr uint64_t kPromptA = 0x224c71124e32ca39ull, kPromptB = 0xd71ea9ec01bca7e1ull;
constexpr uint64_t kPromptZ = 0x21fd270f93df50d5ull, kPromptStart = 0x728258f7ba32e7f5ull;

// Runs in a fresh directory holding textures/buttons/SET/NAME.png pictures.
class GlyphsTest : public ::testing::Test {
protected:
    void SetUp() override {
        old_dir = fs::current_path();
        std::string tmpl = (fs::temp_directory_path() / "glyphs_XXXXXX").string();
        // mkdtemp writes the final name over the X's in tmpl's own buffer, so root can be taken
        // from tmpl only afterwards.
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        root = tmpl;
        fs::current_path(root);
    }
    void TearDown() override {
        // Leaves the directory before deleting it, so the process never sits in a removed one.
        fs::current_path(old_dir);
        fs::remove_all(root);
    }
    // A w x h picture of one colour, with a transparent border of `margin`.
    void picture(const std::string& rel, int w, int h, SDL_Color c, int margin = 0, Uint8 alpha = 255) {
        fs::create_directories(fs::path("textures/buttons/" + rel).parent_path());
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w + 2 * margin, h + 2 * margin, 32, SDL_PIXELFORMAT_ABGR8888);
        // Zero is transparent black in this format; only the inner rectangle gets the colour.
        SDL_FillRect(s, nullptr, 0);
        SDL_Rect r{margin, margin, w, h};
        SDL_FillRect(s, &r, SDL_MapRGBA(s->format, c.r, c.g, c.b, alpha));
        ASSERT_EQ(IMG_SavePNG(s, ("textures/buttons/" + rel).c_str()), 0);
        SDL_FreeSurface(s);
    }
    std::vector<uint8_t> texture(int w, int h, uint8_t fill = 7) { return std::vector<uint8_t>(size_t(w) * h * 4, fill); }

    fs::path old_dir;
    std::string root;
};

// Rows run from the top with no padding; index 0 to 2 of the result is the colour, 3 the alpha.
const uint8_t* texel(const std::vector<uint8_t>& t, int w, int x, int y) { return &t[(size_t(y) * w + x) * 4]; }

TEST_F(GlyphsTest, FamilyFollowsTheSetAndTheDeviceLastUsed) {
    glyphs_init("auto", true);
    // With -2 as the device last used, the connected one decides: -1 gives the keyboard, a PS5 pad
    // PlayStation.
    glyphs_used(-2);
    glyphs_connected(-1);
    EXPECT_EQ(glyphs_family(), kGlyphsKeyboard);
    glyphs_connected(kPadTypePS5);
    EXPECT_EQ(glyphs_family(), kGlyphsPlayStation);
    uint32_t epoch = glyphs_epoch();
    glyphs_used(-1);
    EXPECT_EQ(glyphs_family(), kGlyphsKeyboard);
    EXPECT_EQ(glyphs_epoch(), epoch + 1);
    // Neither call changes the family, since the keyboard was used last, so the epoch stays put.
    glyphs_used(-1);
    glyphs_connected(kPadTypePS5);
    EXPECT_EQ(glyphs_epoch(), epoch + 1);
    // A type with no family of its own, such as the arbitrary 42, falls to Xbox.
    const std::pair<int, int> types[] = {{kPadTypeXbox360, kGlyphsXbox}, {kPadTypeJoyConPair, kGlyphsSwitch},
                                         {kPadTypeGameCube, kGlyphsOriginal}, {kPadTypeUnknown, kGlyphsXbox},
                                         {kPadTypePS3, kGlyphsPlayStation}, {42, kGlyphsXbox}};
    for (auto [type, family] : types) {
        glyphs_used(type);
        EXPECT_EQ(glyphs_family(), family) << type;
    }
    glyphs_init("switch", true);
    EXPECT_EQ(glyphs_family(), kGlyphsSwitch);
    glyphs_init("Xbox", true);  // names are exact: automatic
    EXPECT_EQ(glyphs_family(), kGlyphsXbox);
    epoch = glyphs_epoch();
    // A refresh moves the epoch even though the family is the same.
    glyphs_refresh();
    EXPECT_EQ(glyphs_epoch(), epoch + 1);
    EXPECT_TRUE(glyphs_known(kPromptStart));
    EXPECT_FALSE(glyphs_known(1234));
}

TEST_F(GlyphsTest, SinglePromptsAreRedrawnFittedAndCentred) {
    picture("xbox/b.png", 100, 100, {200, 0, 0, 255}, 5);
    picture("xbox/a.png", 100, 100, {0, 200, 0, 255});
    glyphs_init("xbox", false);
    // By position the console's A is the pad's east button: the "b" picture.
    std::vector<uint8_t> t = texture(64, 32);
    LogCapture log;
    glyphs_apply(kPromptA, 64, 32, t.data());
    glyphs_apply(kPromptA, 64, 32, t.data());
    // The line names the prompt, not the picture used, and appears once for two draws.
    EXPECT_EQ(log.text(), "glyphs: xbox/a drawn at 64x32\n");
    // One texel of margin leaves 30 of the 32 rows, so the square becomes 30 x 30, at columns 17
    // to 46 ((64 - 30) / 2 = 17) and rows 1 to 30. Opaque corners show that the picture's own
    // 5-pixel border was trimmed before scaling.
    EXPECT_EQ(texel(t, 64, 16, 16)[3], 0);
    EXPECT_EQ(texel(t, 64, 17, 1)[0], 200);
    EXPECT_EQ(texel(t, 64, 17, 1)[3], 255);
    EXPECT_EQ(texel(t, 64, 46, 30)[3], 255);
    EXPECT_EQ(texel(t, 64, 47, 30)[3], 0);
    EXPECT_EQ(texel(t, 64, 17, 31)[3], 0);

    glyphs_init("xbox", true);
    glyphs_apply(kPromptA, 64, 32, t.data());
    // By label, A takes the green "a" picture.
    EXPECT_EQ(texel(t, 64, 32, 16)[1], 200);
    // Too small, unknown, or a prompt with no picture: left as decoded.
    for (auto [key, w, h] : {std::tuple{kPromptA, 3, 8}, {uint64_t(99), 8, 8}, {kPromptZ, 8, 8}}) {
        std::vector<uint8_t> small = texture(w, h);
        glyphs_apply(key, w, h, small.data());
        EXPECT_EQ(small, texture(w, h)) << key;
    }
    // The game's own set: nothing is redrawn.
    glyphs_init("original", true);
    std::vector<uint8_t> own = texture(64, 32);
    glyphs_apply(kPromptA, 64, 32, own.data());
    EXPECT_EQ(own, texture(64, 32));
}

TEST_F(GlyphsTest, SwitchPicturesKeepTheirLettersAndFaintPicturesCountAsMissing) {
    picture("switch/a.png", 20, 20, {0, 0, 200, 255});
    // An alpha of 8 out of 255 is too faint to count, so B stays undrawn below.
    picture("playstation/b.png", 20, 20, {0, 0, 200, 255}, 0, 8);
    glyphs_init("switch", false);
    std::vector<uint8_t> t = texture(40, 40);
    glyphs_apply(kPromptA, 40, 40, t.data());
    // The mode is by position here too, yet A keeps the "a" picture, unlike the Xbox set.
    EXPECT_EQ(texel(t, 40, 20, 20)[2], 200);
    glyphs_init("playstation", true);
    std::vector<uint8_t> faint = texture(40, 40);
    glyphs_apply(kPromptB, 40, 40, faint.data());
    EXPECT_EQ(faint, texture(40, 40));
}

TEST_F(GlyphsTest, KeyboardRedrawsOnlyTheStartLine) {
    picture("keyboard/start.png", 38, 19, {250, 250, 0, 255});
    glyphs_init("auto", true);
    glyphs_connected(-1);
    glyphs_used(-1);
    ASSERT_EQ(glyphs_family(), kGlyphsKeyboard);
    std::vector<uint8_t> single = texture(40, 40);
    glyphs_apply(kPromptA, 40, 40, single.data());
    EXPECT_EQ(single, texture(40, 40));

    // A line of text: background 10 everywhere, "text" (value 99) after the old button.
    std::vector<uint8_t> line = texture(512, 128, 10);
    // Marks column 200 in the first channel only, to show later where the text went.
    for (int y = 57; y < 77; ++y) line[(size_t(y) * 512 + 200) * 4] = 99;
    std::vector<uint8_t> wrong = line;
    // The start prompt is redrawn only at its expected size; 512 x 64 leaves the buffer alone.
    glyphs_apply(kPromptStart, 512, 64, wrong.data());
    EXPECT_EQ(wrong, line);
    LogCapture log;
    glyphs_apply(kPromptStart, 512, 128, line.data());
    EXPECT_EQ(log.text(), "glyphs: keyboard/start drawn into 728258F7BA32E7F5\n");
    // The glyph is 38 x 19 at column 82, row 59; the text moved to 38 + 87 + 7.
    EXPECT_EQ(texel(line, 512, 82, 59)[0], 250);
    // The glyph's last texel: 82 + 38 - 1 = 119 and 59 + 19 - 1 = 77.
    EXPECT_EQ(texel(line, 512, 119, 77)[0], 250);
    EXPECT_EQ(texel(line, 512, 120, 58)[0], 10);
    // The text's old column holds background again: its mark moved 68 columns left, from 200 to
    // 132.
    EXPECT_EQ(texel(line, 512, 200, 60)[0], 10);
    EXPECT_EQ(texel(line, 512, 38 + 87 + 7, 60)[0], 99);
}

}  // namespace

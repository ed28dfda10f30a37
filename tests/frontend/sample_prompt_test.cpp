// The sample game's start button picture is one the button-glyph code knows,
// so its "press start" prompt shows the player's controller (or key).
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "gx/content_hash.h"
#include "sample/game/disc_graphics.h"
#include "sample/game/graphics_layout.h"
#include "video/glyphs.h"

namespace {

namespace fs = std::filesystem;

// Each controller family gets a start picture in one plain colour, green for xbox and red for
// keyboard, so the colour in the middle of the redrawn prompt tells which one was used.
TEST(SamplePrompt, StartButtonIsRedrawnForEachControllerFamily) {
    const std::vector<uint8_t> texels = sample_prompt_texture();
    const uint64_t key = gx_content_hash(texels.data(), texels.size());
    ASSERT_TRUE(glyphs_known(key)) << std::hex << key;

    const fs::path old_dir = fs::current_path();
    std::string dir = (fs::temp_directory_path() / "sample_prompt_XXXXXX").string();
    ASSERT_NE(mkdtemp(dir.data()), nullptr);
    // The pictures are created under a relative path, so the test works inside its own directory.
    // It goes back to the old one before deleting this.
    fs::current_path(dir);
    const SDL_Color colours[] = {{0, 200, 0, 255}, {200, 0, 0, 255}};
    const char* sets[] = {"xbox", "keyboard"};
    for (int i = 0; i < 2; ++i) {
        fs::create_directories(std::string("textures/buttons/") + sets[i]);
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 40, 20, 32, SDL_PIXELFORMAT_ABGR8888);
        SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, colours[i].r, colours[i].g, colours[i].b, 255));
        ASSERT_EQ(IMG_SavePNG(s, (std::string("textures/buttons/") + sets[i] + "/start.png").c_str()), 0);
        SDL_FreeSurface(s);
    }
    const int w = sample::kPromptWidth, h = sample::kPromptHeight;
    // Points at the four bytes of the centre pixel: [0] is red and [1] is green.
    const auto middle = [&](const std::vector<uint8_t>& t) { return &t[(size_t(h / 2) * w + w / 2) * 4]; };
    glyphs_init("xbox", true);
    // Filled with 7, a value in neither colour, so an untouched picture can be recognised.
    std::vector<uint8_t> pad(size_t(w) * h * 4, 7);
    glyphs_apply(key, w, h, pad.data());
    EXPECT_EQ(middle(pad)[1], 200);
    glyphs_init("auto", true);
    // With -1 for both the connected and the last used controller, "auto" picks the keyboard
    // pictures.
    glyphs_connected(-1);
    glyphs_used(-1);
    std::vector<uint8_t> keys(size_t(w) * h * 4, 7);
    glyphs_apply(key, w, h, keys.data());
    EXPECT_EQ(middle(keys)[0], 200);
    glyphs_init("original", true);
    std::vector<uint8_t> own(size_t(w) * h * 4, 7);
    glyphs_apply(key, w, h, own.data());
    // "original" has to leave every byte alone.
    EXPECT_EQ(own, std::vector<uint8_t>(size_t(w) * h * 4, 7));
    fs::current_path(old_dir);
    fs::remove_all(dir);
}

}  // namespace

// A real X window under Xvfb: the test game clears every frame to a known
// colour and copies it to the external frame buffer; the screen's own pixels,
// read with xwd, show that colour over most of the window. Real key presses
// sent with xdotool open the overlay menu over it and move in it; a window
// moved and resized opens there again in the next run.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "tests/fixtures/test_game_layout.h"
#include "tests/integration/test_disc.h"

using namespace test_game;

namespace {

uint32_t be32(const std::vector<char>& b, size_t at) {
    const auto* p = reinterpret_cast<const uint8_t*>(b.data() + at);
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// Pixels of a 24- or 32-bit true-colour XWD screen dump within 2 of (r, g, b) in each channel.
size_t count_colour(const std::vector<char>& xwd, uint8_t r, uint8_t g, uint8_t b, size_t& total) {
    if (xwd.size() < 100) return 0;
    const uint32_t header = be32(xwd, 0), width = be32(xwd, 16), height = be32(xwd, 20);
    const uint32_t lsb_first = be32(xwd, 28) == 0, bits = be32(xwd, 44), line = be32(xwd, 48), colours = be32(xwd, 76);
    const size_t data = size_t(header) + size_t(colours) * 12;
    total = size_t(width) * height;
    const size_t step = bits / 8;
    if ((bits != 24 && bits != 32) || data + size_t(line) * height > xwd.size()) return 0;
    size_t n = 0;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            const auto* p = reinterpret_cast<const uint8_t*>(xwd.data() + data + size_t(y) * line + x * step);
            const uint8_t pr = lsb_first ? p[2] : p[step - 3], pg = p[lsb_first ? 1 : step - 2],
                          pb = lsb_first ? p[0] : p[step - 1];
            n += std::abs(pr - r) <= 2 && std::abs(pg - g) <= 2 && std::abs(pb - b) <= 2;
        }
    return n;
}

TEST(WindowSmoke, XvfbWindowShowsTheGamesPicture) {
    ScratchDir root;
    const std::string dir = write_test_disc(root, {.scenario = kClearFrames, .argument = 0x20C040FF});
    const std::string shot = root.path() + "/screen.xwd";
    const std::string script = "\"" KESTREL_EXE "\" \"" + dir + "\" --module \"" TEST_GAME_MODULE
                               "\" --no-card --no-audio & pid=$!; sleep 4; xwd -root -silent > \"" + shot +
                               "\"; kill -TERM $pid; wait $pid";
    const auto r = run_process({"/usr/bin/xvfb-run", "-a", "-s", "-screen 0 1024x768x24", "sh", "-c", script},
                               {"SDL_VIDEODRIVER=x11", "MESA_SHADER_CACHE_DIR=" TEST_SHADER_CACHE_DIR}, 60);
    ASSERT_FALSE(r.timed_out) << r.err;
    EXPECT_EQ(r.status, 0) << r.err;
    std::ifstream in(shot, std::ios::binary);
    const std::vector<char> xwd{std::istreambuf_iterator<char>(in), {}};
    size_t total = 0;
    const size_t matching = count_colour(xwd, 0x20, 0xC0, 0x40, total);
    EXPECT_GT(matching, total / 2) << "of " << total << " screen pixels; " << r.err;
}

std::vector<char> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(WindowSmoke, XvfbKeyPressesOpenTheMenuAndMoveInIt) {
    ScratchDir root;
    const std::string dir = write_test_disc(root, {.scenario = kClearFrames, .argument = 0x20C040FF});
    const std::string shot = root.path() + "/screen";
    // Screen dumps: the game alone, after F1, after F1 and Down.
    const std::string script = "\"" KESTREL_EXE "\" \"" + dir + "\" --module \"" TEST_GAME_MODULE
                               "\" --no-card --no-audio & pid=$!; "
                               "w=$(xdotool search --sync --onlyvisible --name . | head -n 1); sleep 3; "
                               "xdotool windowfocus --sync $w; xwd -root -silent > \"" + shot + "1.xwd\"; "
                               "xdotool key F1; sleep 1; xwd -root -silent > \"" + shot + "2.xwd\"; "
                               "xdotool key Down; sleep 1; xwd -root -silent > \"" + shot + "3.xwd\"; "
                               "kill -TERM $pid; wait $pid";
    const auto r = run_process({"/usr/bin/xvfb-run", "-a", "-s", "-screen 0 1024x768x24", "sh", "-c", script},
                               {"SDL_VIDEODRIVER=x11", "MESA_SHADER_CACHE_DIR=" TEST_SHADER_CACHE_DIR}, 60);
    ASSERT_FALSE(r.timed_out) << r.err;
    EXPECT_EQ(r.status, 0) << r.err;
    const std::vector<char> game = read_file(shot + "1.xwd"), menu = read_file(shot + "2.xwd"),
                            moved = read_file(shot + "3.xwd");
    size_t total = 0;
    const size_t before = count_colour(game, 0x20, 0xC0, 0x40, total);
    const size_t with_menu = count_colour(menu, 0x20, 0xC0, 0x40, total);
    ASSERT_GT(before, total / 2) << "the game's picture is not on the screen; " << r.err;
    EXPECT_LT(with_menu, before * 3 / 4) << "F1 did not put the menu over the picture; " << r.err;
    EXPECT_GT(with_menu, total / 10) << "the picture is gone around the menu";
    EXPECT_TRUE(menu != moved) << "Down did not move the menu's selection";
}

// A window moved and resized by the window system is stored in the settings
// file and opens there in the next run.
TEST(WindowSmoke, XvfbWindowOpensWhereTheLastRunLeftIt) {
    ScratchDir root;
    const std::string dir = write_test_disc(root, {.scenario = kClearFrames, .argument = 0x20C040FF});
    const std::string ini = root.path() + "/tandemry.ini";
    std::ofstream(ini, std::ios::binary) << "fullscreen = 0\r\n";
    const std::string run = "\"" KESTREL_EXE "\" \"" + dir + "\" --module \"" TEST_GAME_MODULE
                            "\" --no-card --no-audio --ini \"" + ini + "\" & pid=$!; "
                            "w=$(xdotool search --sync --onlyvisible --name . | head -n 1); sleep 2; ";
    const std::string script = run +
                               "xdotool windowmove --sync $w 100 80 windowsize --sync $w 500 400; sleep 2; "
                               "kill -TERM $pid; wait $pid; "
                               // The server may not have dropped the ended run's window yet.
                               "while xdotool search --onlyvisible --name . >/dev/null; do sleep 0.1; done; " +
                               run + "xdotool getwindowgeometry $w; kill -TERM $pid; wait $pid";
    const auto r = run_process({"/usr/bin/xvfb-run", "-a", "-s", "-screen 0 1024x768x24", "sh", "-c", script},
                               {"SDL_VIDEODRIVER=x11", "MESA_SHADER_CACHE_DIR=" TEST_SHADER_CACHE_DIR}, 90);
    ASSERT_FALSE(r.timed_out) << r.err;
    EXPECT_EQ(r.status, 0) << r.err;
    const std::vector<char> bytes = read_file(ini);
    const std::string settings(bytes.begin(), bytes.end());
    EXPECT_NE(settings.find("window_size = 500x400\r\n"), std::string::npos) << settings;
    EXPECT_NE(settings.find("window_position = 100,80\r\n"), std::string::npos) << settings;
    EXPECT_EQ(settings.find("fullscreen = 1"), std::string::npos) << settings;
    EXPECT_NE(r.out.find("Position: 100,80"), std::string::npos) << r.out << r.err;
    EXPECT_NE(r.out.find("Geometry: 500x400"), std::string::npos) << r.out << r.err;
}

}  // namespace

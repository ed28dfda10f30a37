// The window's place between runs, on SDL's offscreen driver (one display of
// 1024 x 768): what the settings file makes of a new window, and what a
// moved, resized or fullscreen window leaves in it.
#include "video/frontend/window_memory.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/frontend/log_capture.h"
#include "video/settings_file.h"

namespace {

namespace fs = std::filesystem;

// SDL defines this marker as an unsigned value. The cast gives it the signed type of window
// coordinates, so it can stand in the expected placements.
constexpr int kCentred = int(SDL_WINDOWPOS_CENTERED);

// Gives every test its own temporary directory and settings path, so nothing stored by one test is
// found by another. The fixture owns the window.
class WindowMemoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the six X characters in place, so the template has to be a writable
        // string.
        std::string tmpl = (fs::temp_directory_path() / "window_XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        root = tmpl;
        options.ini_path = root + "/tandemry.ini";
    }
    void TearDown() override {
        // The pointer is null when a test never opened a window or has already destroyed it, so a
        // test that destroys the window itself must clear it.
        if (window) SDL_DestroyWindow(window);
        // ini_set takes no path, so the file in use is state held between calls. It is switched
        // away before the directory is deleted.
        ini_use("");
        fs::remove_all(root);
    }
    // Replaces the whole file. Binary mode keeps the \r\n endings as written, and the temporary
    // stream closes at the end of the statement, so the text is on disk before anything reads it.
    void write_settings(const std::string& text) { std::ofstream(options.ini_path, std::ios::binary) << text; }
    // Returns the file byte for byte, or an empty string when it does not exist yet.
    std::string settings() {
        std::ifstream in(options.ini_path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Opens the window where window_placement says, as the renderer does.
    void open() {
        const WindowPlacement p = window_placement(options);
        window = SDL_CreateWindow("test", p.x, p.y, p.w, p.h, SDL_WINDOW_RESIZABLE);
        ASSERT_NE(window, nullptr) << SDL_GetError();
    }

    std::string root;
    VideoOptions options;
    SDL_Window* window = nullptr;
};

TEST_F(WindowMemoryTest, PlacementFromTheSettingsFile) {
    const struct {
        const char* name;
        const char* settings;
        int cli_w, cli_h;  // --window, 0 when not given
        WindowPlacement want;
        const char* logged;  // expected in the log, or ""
    } cases[] = {
        {"nothing remembered", "", 0, 0, {kCentred, kCentred, 960, 720}, ""},
        {"size and position", "window_size = 800x600\r\nwindow_position = 10,20\r\n", 0, 0, {10, 20, 800, 600}, ""},
        {"the command line's size wins", "window_size = 800x600\r\n", 640, 400, {kCentred, kCentred, 640, 400}, ""},
        {"off every display", "window_position = -5000,30\r\n", 0, 0, {kCentred, kCentred, 960, 720},
         "off every display"},
        {"title bar above the display", "window_position = 100,-30\r\n", 0, 0, {kCentred, kCentred, 960, 720},
         "off every display"},
        {"larger than the display", "window_size = 3000x2000\r\nwindow_position = 0,0\r\n", 0, 0, {0, 0, 1024, 768},
         ""},
        {"broken size", "window_size = big\r\nwindow_position = 5,5\r\n", 0, 0, {5, 5, 960, 720},
         "\"big\" is not WIDTHxHEIGHT"},
        {"broken position", "window_position = left\r\n", 0, 0, {kCentred, kCentred, 960, 720},
         "\"left\" is not X,Y"},
    };
    // The cases share one file and one options object, so both are set afresh on every pass.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_settings(c.settings);
        options.window_w = c.cli_w;
        options.window_h = c.cli_h;
        LogCapture log;
        const WindowPlacement p = window_placement(options);
        // Comparing vectors shows all four numbers on a failure. The extra parentheses keep the
        // macro from splitting its arguments at the commas inside the braces.
        EXPECT_EQ((std::vector{p.x, p.y, p.w, p.h}), (std::vector{c.want.x, c.want.y, c.want.w, c.want.h}));
        // An empty expectation means the log must stay empty. Searching for "" would succeed on
        // any text, so it needs its own branch.
        if (*c.logged) {
            EXPECT_NE(log.text().find(c.logged), std::string::npos) << log.text();
        } else {
            EXPECT_EQ(log.text(), "");
        }
        EXPECT_EQ(settings(), c.settings) << "reading changed the file";
    }
}

// The test passes the time in seconds itself, so it never sleeps. The last change is seen at 0.4:
// at 0.8 nothing is written yet, at 0.95 the file has changed, so the wait lies between 0.4 and
// 0.55 seconds.
TEST_F(WindowMemoryTest, AMovedWindowIsStoredOnceStillAndOpensThereNextRun) {
    write_settings("# mine\r\nvsync = 1\r\n");
    open();
    window_memory_update(window, 0.0);
    EXPECT_EQ(settings(), "# mine\r\nvsync = 1\r\n") << "the opening place is no change";

    // Dragged across three passes: nothing is written while it moves.
    for (int step = 1; step <= 3; ++step) {
        SDL_SetWindowPosition(window, 40 * step, 30 * step);
        window_memory_update(window, 0.1 * step);
    }
    SDL_SetWindowSize(window, 700, 500);
    window_memory_update(window, 0.4);
    window_memory_update(window, 0.8);
    EXPECT_EQ(settings(), "# mine\r\nvsync = 1\r\n");
    window_memory_update(window, 0.95);
    // The new keys follow the existing lines, and the user's comment and vsync stay untouched.
    // 120,90 is the last of the three drag steps, 40 * 3 and 30 * 3.
    EXPECT_EQ(settings(), "# mine\r\nvsync = 1\r\nwindow_size = 700x500\r\nwindow_position = 120,90\r\n");

    SDL_DestroyWindow(window);
    window = nullptr;
    open();
    int x = 0, y = 0, w = 0, h = 0;
    SDL_GetWindowPosition(window, &x, &y);
    SDL_GetWindowSize(window, &w, &h);
    EXPECT_EQ((std::vector{x, y, w, h}), (std::vector{120, 90, 700, 500}));

    // A change still waiting when the program quits is stored then.
    window_memory_update(window, 0.0);
    SDL_SetWindowPosition(window, 200, 100);
    window_memory_update(window, 0.1);
    // No time has passed since the move was noticed at 0.1, so the wait cannot have run out and
    // the flush has to do the writing.
    window_memory_flush();
    EXPECT_NE(settings().find("window_position = 200,100\r\n"), std::string::npos) << settings();
}

TEST_F(WindowMemoryTest, FullscreenIsStoredAtOnceAndItsSizeIsNotTheWindowedOne) {
    open();
    window_memory_update(window, 0.0);
    ASSERT_EQ(SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP), 0) << SDL_GetError();
    window_memory_update(window, 0.1);
    EXPECT_EQ(settings(), "fullscreen = 1\r\n");
    // 4.9 seconds is far beyond the wait, so a size change taken from the fullscreen window would
    // have reached the file by now.
    window_memory_update(window, 5.0);
    EXPECT_EQ(settings(), "fullscreen = 1\r\n") << "the desktop's size was taken for the window's";
    window_memory_flush();
    EXPECT_EQ(settings(), "fullscreen = 1\r\n");

    ASSERT_EQ(SDL_SetWindowFullscreen(window, 0), 0);
    window_memory_update(window, 5.1);
    EXPECT_EQ(settings().substr(0, 17), "fullscreen = 0\r\n");
    // Stored already by the menu's item: not written twice.
    ini_set("fullscreen", "1");
    // Taken after ini_set has written, so a later write by the update would show as a newer time.
    const auto stamp = fs::last_write_time(options.ini_path);
    ASSERT_EQ(SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP), 0);
    window_memory_update(window, 5.2);
    EXPECT_EQ(fs::last_write_time(options.ini_path), stamp);
}

}  // namespace

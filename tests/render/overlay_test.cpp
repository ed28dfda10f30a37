// The front end in the frame loop: F1 opens the menu and presentation draws
// its panel over the picture (compared with a reference), F1 again leaves the
// plain picture, F2 shows the info line in the top-left corner.
#include <gtest/gtest.h>

#include <SDL.h>

#include <filesystem>
#include <string>

#include <unistd.h>

#include "gx/render_records.h"
#include "runtime/guest_memory.h"
#include "tests/support/gl_test_context.h"
#include "tests/support/golden_image.h"
#include "video/frontend/overlay_menu.h"
#include "video/pad_state.h"
#include "video/renderer/draw.h"
#include "video/renderer/front_end_steps.h"
#include "video/renderer/present.h"
#include "video/renderer/renderer.h"
#include "video/renderer/renderer_objects.h"
#include "video/renderer/replay.h"
#include "video/video_handover.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kXfb = 0x00500000;

// Clears the EFB to a mid grey-blue and copies it to the XFB at kXfb, so the
// panel is blended over a known picture.
void grey_picture() {
    std::vector<uint8_t> bytes;
    auto bp = [&](uint8_t reg, uint32_t value) {
        BpRecord r;
        r.word = uint32_t(reg) << 24 | (value & 0xFFFFFF);
        const auto* p = reinterpret_cast<const uint8_t*>(&r);
        bytes.insert(bytes.end(), p, p + sizeof r);
    };
    for (auto [reg, value] : {std::pair{0x40, 0x17}, {0x41, 0x18}, {0x43, 1}, {0x4F, 0xFF60}, {0x50, 0x6070},
                              {0x51, 0xFFFFFF}, {0x49, 0}, {0x4A, 527u << 10 | 639}, {0x4B, kXfb >> 5},
                              {0x52, 1u << 11}, {0x4A, 479u << 10 | 639}, {0x52, 1u << 14}})
        bp(uint8_t(reg), uint32_t(value));
    replay_chunk(bytes.data(), bytes.size());
}

// A key press and release through the loop's event step; the press is the
// front end's, so the loop's own keys never see it.
void key(SDL_Scancode sc) {
    for (Uint32 type : {SDL_KEYDOWN, SDL_KEYUP}) {
        SDL_Event e{};
        e.type = type;
        e.key.keysym.scancode = sc;
        const bool taken = front_end_event(e);
        if (type == SDL_KEYDOWN) {
            EXPECT_TRUE(taken) << "the front end did not take key " << sc;
        }
    }
}

class FrontEndInLoop : public testing::Test {
protected:
    static void SetUpTestSuite() {
        window_ = gl_test_context(320, 240);
        std::string tmpl = (fs::temp_directory_path() / "front_end_XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        root_ = tmpl;
        mem_init();
        g_video.opt = VideoOptions{};
        g_video.opt.scale = 1;
        g_video.opt.dump_every = 1;
        g_video.opt.dump_dir = root_;
        g_video.opt.keys_path = root_ + "/keys.txt";
        g_video.opt.ini_path = root_ + "/tandemry.ini";
        g_video.S = 1;
        front_end_start(window_, g_video.opt);
        renderer_objects_create();
        draw_init();
        video_set_xfb(kXfb);
        video_set_stride(1280);
        video_set_lines(480);
        grey_picture();
    }
    static void TearDownTestSuite() { fs::remove_all(root_); }

    static Picture presented() {
        present(window_);
        char name[32];
        snprintf(name, sizeof name, "/frame_%06llu.png", (unsigned long long)g_video.cnt[kCntPresents]);
        Picture p;
        EXPECT_TRUE(read_stored_png(root_ + name, p)) << name;
        return p;
    }
    // Pixels that differ between two pictures inside a rectangle.
    static int changed(const Picture& a, const Picture& b, int x0, int y0, int x1, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                for (int c = 0; c < 4; ++c) {
                    const size_t i = (size_t(y) * a.width + x) * 4 + c;
                    if (a.rgba[i] != b.rgba[i]) {
                        ++n;
                        break;
                    }
                }
        return n;
    }

    static SDL_Window* window_;
    static std::string root_;
};
SDL_Window* FrontEndInLoop::window_ = nullptr;
std::string FrontEndInLoop::root_;

TEST_F(FrontEndInLoop, GoldenMenuOpensOnF1AndIsDrawnOverThePicture) {
    const Picture plain = presented();
    ASSERT_EQ(plain.width, 320);

    key(SDL_SCANCODE_F1);
    ASSERT_TRUE(ov_is_open());
    front_end_input(window_);  // the pass publishes all released while the menu is open
    EXPECT_EQ(video_classic(0).buttons, 0u);
    EXPECT_EQ(video_pad().buttons, 0u);
    const Picture menu = presented();
    EXPECT_GT(changed(plain, menu, 60, 40, 260, 200), 20000) << "no panel in the middle of the window";
    EXPECT_EQ(changed(plain, menu, 0, 0, 320, 4), 0) << "the panel reaches the window's top edge";
    EXPECT_EQ(changed(plain, menu, 0, 236, 320, 240), 0) << "the panel runs out of the window";
    EXPECT_EQ(compare_with_reference("overlay_menu_open", menu), "");

    key(SDL_SCANCODE_F1);
    EXPECT_FALSE(ov_is_open());
    EXPECT_EQ(changed(plain, presented(), 0, 0, 320, 240), 0) << "the closed menu left something behind";
}

TEST_F(FrontEndInLoop, InfoLineOnF2InTheTopLeftCorner) {
    const Picture plain = presented();
    key(SDL_SCANCODE_F2);
    const Picture info = presented();
    key(SDL_SCANCODE_F2);
    EXPECT_GT(changed(plain, info, 0, 0, 160, 40), 50) << "no info line";
    EXPECT_EQ(changed(plain, info, 0, 120, 320, 240), 0) << "the info line reaches the lower half";
    EXPECT_EQ(changed(plain, presented(), 0, 0, 320, 240), 0);
}

}  // namespace

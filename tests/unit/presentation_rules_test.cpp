// The window and picture arithmetic: default sizes, the automatic scale, the
// letterbox, the frame-rate cap, the CPU-written picture's size and address
// rules, and YUV decoding of known values.
#include <gtest/gtest.h>

#include <vector>

#include "video/presentation_rules.h"

namespace {

// An explicit size beats the shape: widescreen is still true when 800x600 is set, and 800x600
// comes back. With no size given, both shapes are 720 high in principle, 960 wide for 4:3 and 1280
// for 16:9.
TEST(PresentationRules, DefaultWindowSize) {
    VideoOptions options;
    EXPECT_EQ(default_window_size(options).w, 960);
    EXPECT_EQ(default_window_size(options).h, 720);
    options.widescreen = true;
    EXPECT_EQ(default_window_size(options).w, 1280);
    options.window_w = 800;
    options.window_h = 600;
    EXPECT_EQ(default_window_size(options).w, 800);
    EXPECT_EQ(default_window_size(options).h, 600);
}

TEST(PresentationRules, AutomaticScale) {
    struct Case {
        int w, h;
        bool widescreen;
        int scale;
    };
    // The values fit the picture's height over 480, rounded up: 1080 / 480 = 2.25 gives 3, and
    // 648x486, only just over one, gives 2. At 3840x2160 the quotient is 4.5 yet 4 is expected,
    // and 100x50 still gives 1.
    const Case cases[] = {
        {1920, 1080, false, 3}, {1280, 720, true, 2}, {640, 480, false, 1}, {3840, 2160, true, 4},
        {960, 720, false, 2},   {100, 50, false, 1},  {1920, 1080, true, 3}, {648, 486, false, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(automatic_scale(c.w, c.h, c.widescreen), c.scale) << c.w << "x" << c.h << " wide " << c.widescreen;
}

TEST(PresentationRules, Letterbox) {
    struct Case {
        int w, h;
        bool widescreen;
        PictureRect rect;
    };
    // The picture keeps its shape and is centred on the axis with room left. For 1000x1000 at 4:3
    // the height is 1000 * 3 / 4 = 750, so y is (1000 - 750) / 2 = 125.
    const Case cases[] = {
        {1920, 1080, false, {240, 0, 1440, 1080}}, {1920, 1080, true, {0, 0, 1920, 1080}},
        {1000, 1000, false, {0, 125, 1000, 750}},  {640, 480, false, {0, 0, 640, 480}},
        {1280, 720, false, {160, 0, 960, 720}},    {800, 800, true, {0, 175, 800, 450}},
    };
    for (const Case& c : cases) {
        const PictureRect r = letterbox(c.w, c.h, c.widescreen);
        EXPECT_EQ(r.x, c.rect.x) << c.w << "x" << c.h;
        EXPECT_EQ(r.y, c.rect.y) << c.w << "x" << c.h;
        EXPECT_EQ(r.w, c.rect.w) << c.w << "x" << c.h;
        EXPECT_EQ(r.h, c.rect.h) << c.w << "x" << c.h;
    }
}

TEST(PresentationRules, FrameCapLetsThroughAfterItsShareOfASecond) {
    // A cap of 0 means no cap, so even zero elapsed seconds pass. Otherwise 0.92 of the frame's
    // interval must have gone by: 0.92 / 60 is about 0.01533, which refuses 0.015 and passes
    // 0.016.
    EXPECT_TRUE(frame_cap_allows(0.0, 0));
    EXPECT_FALSE(frame_cap_allows(0.92 / 30 - 1e-6, 30));
    EXPECT_TRUE(frame_cap_allows(0.92 / 30, 30));
    EXPECT_FALSE(frame_cap_allows(0.015, 60));
    EXPECT_TRUE(frame_cap_allows(0.016, 60));
}

TEST(PresentationRules, CpuWrittenPicture) {
    EXPECT_FALSE(cpu_xfb_address(0));
    EXPECT_FALSE(cpu_xfb_address(0xFFF));
    EXPECT_TRUE(cpu_xfb_address(0x1000));
    EXPECT_TRUE(cpu_xfb_address(0x17FFFFF));
    EXPECT_FALSE(cpu_xfb_address(0x1800000));
    // 1280 becomes 640 pixels, which fits YUV 4:2:2 at two bytes a pixel. The height is held
    // between 240 and 576.
    EXPECT_EQ(cpu_xfb_size(1280, 480).w, 640);
    EXPECT_EQ(cpu_xfb_size(1280, 100).h, 240);
    EXPECT_EQ(cpu_xfb_size(1280, 1000).h, 576);
    // 37 is no multiple of a machine word and the only set byte is the last, so a scan by whole
    // words must also look at the tail.
    std::vector<uint8_t> bytes(37);
    EXPECT_FALSE(any_nonzero(bytes.data(), bytes.size()));
    bytes[36] = 1;
    EXPECT_TRUE(any_nonzero(bytes.data(), bytes.size()));
}

TEST(PresentationRules, YuvDecodingOfKnownValues) {
    struct Case {
        uint8_t y, u, v;
        uint8_t r, g, b;
    };
    // R = 1.164 y' + 1.596 v', G = 1.164 y' - 0.392 u' - 0.813 v', B = 1.164 y' + 2.017 u',
    // with y' = Y - 16, u' = U - 128, v' = V - 128, clamped and truncated.
    const Case cases[] = {
        {16, 128, 128, 0, 0, 0},       {235, 128, 128, 254, 254, 254}, {255, 128, 128, 255, 255, 255},
        {81, 90, 240, 254, 0, 0},      {145, 54, 34, 0, 255, 0},       {41, 240, 110, 0, 0, 255},
        {128, 128, 128, 130, 130, 130}, {0, 0, 0, 0, 135, 0},
    };
    for (const Case& c : cases) {
        // Two pixels share one U and one V. Both get the same Y here, so both must decode to the
        // same colour, with alpha 255. For 81, 90, 240: R = 1.164 * 65 + 1.596 * 112 = 254.4,
        // truncated to 254, while G and B come out just below 0 and clamp to 0.
        const uint8_t yuv[4] = {c.y, c.u, c.y, c.v};
        uint8_t rgba[8] = {};
        yuv422_to_rgba(yuv, 2, 1, rgba);
        const uint8_t want[8] = {c.r, c.g, c.b, 255, c.r, c.g, c.b, 255};
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(rgba[i], want[i]) << "Y " << int(c.y) << " U " << int(c.u) << " V " << int(c.v) << " byte " << i;
    }
}

}  // namespace

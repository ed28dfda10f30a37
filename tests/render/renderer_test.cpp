// The renderer on the offscreen driver: record chunks replayed into the EFB
// (clears and copies), presentation into the window (GPU copies by address,
// the CPU-written YUV picture, letterboxing) read back through the frame
// dump, and read-backs of the EFB and of copies in every copy format.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <thread>

#include <unistd.h>

#include <SDL.h>

#include "gx/readback.h"
#include "gx/render_queue.h"
#include "gx/render_records.h"
#include "runtime/guest_memory.h"
#include "tests/support/gl_test_context.h"
#include "tests/support/golden_image.h"
#include "video/renderer/draw.h"
#include "video/renderer/present.h"
#include "video/renderer/readback_service.h"
#include "video/renderer/renderer.h"
#include "video/renderer/renderer_objects.h"
#include "video/renderer/replay.h"
#include "video/video_handover.h"

namespace {

// Physical addresses; gx_memory() turns them into pointers. They must be multiples of 32, because
// copy() drops the low five bits.
constexpr uint32_t kXfbA = 0x00500000, kXfbCpu = 0x00600000, kCopyAddress = 0x00700000;

struct Rgba {
    uint8_t r, g, b, a;
};

// Record chunks written the way the front end writes them.
class Chunk {
public:
    // The register number goes into the top byte and the value into the 24 bits below: register
    // 0x4F with 0xFF20 becomes 0x4F00FF20. Records replay in the order of the chained calls, so
    // state must be set before the copy that uses it.
    Chunk& bp(uint8_t reg, uint32_t value) {
        BpRecord r;
        r.word = uint32_t(reg) << 24 | (value & 0xFFFFFF);
        const auto* p = reinterpret_cast<const uint8_t*>(&r);
        bytes_.insert(bytes_.end(), p, p + sizeof r);
        return *this;
    }
    // Clear values, update bits and the EFB pixel format (1: with alpha).
    Chunk& clear_values(Rgba c, uint32_t z, uint32_t pixel_format = 1) {
        // The colour is split over two registers, alpha with red and green with blue: {0x12, 0x34,
        // 0x56, 0x78} gives 0x7812 and 0x3456. A test that wants other update bits must write 0x40
        // and 0x41 after this call.
        return bp(0x40, 0x17).bp(0x41, 0x18).bp(0x43, pixel_format).bp(0x4F, uint32_t(c.a) << 8 | c.r)
            .bp(0x50, uint32_t(c.g) << 8 | c.b).bp(0x51, z);
    }
    // Corner and size are packed as y above x, ten bits each, and the size is stored minus one:
    // 640 by 528 becomes 527 << 10 | 639, or 0x83E7F. Register 0x52 comes last because writing it
    // starts the copy with the rectangle and address set before it.
    Chunk& copy(int x, int y, int w, int h, uint32_t address, uint32_t execute) {
        return bp(0x49, uint32_t(y) << 10 | uint32_t(x)).bp(0x4A, uint32_t(h - 1) << 10 | uint32_t(w - 1))
            .bp(0x4B, address >> 5).bp(0x52, execute);
    }
    // The bytes go straight to the replay on the calling thread, without passing through the
    // render queue.
    void replay() const { replay_chunk(bytes_.data(), bytes_.size()); }

private:
    std::vector<uint8_t> bytes_;
};

// Flags for the value written to register 0x52; they can be combined with each other and with
// format_bits().
constexpr uint32_t kToXfb = 1u << 14, kClear = 1u << 11, kHalf = 1u << 9, kIntensity = 1u << 15;
// The four-bit format is stored with its top bit below the other three: format 11 (binary 1011)
// becomes 3 << 4 | 1 << 3, or 0x38.
uint32_t format_bits(uint32_t format) { return (format & 7) << 4 | (format >> 3 & 1) << 3; }

// The renderer is set up once per process, and the tests share its EFB, registers and copies. That
// is why the tests start by clearing the whole EFB. SetUp() restores only the window size, the
// zeroed CPU picture and the video registers.
class Rendering : public testing::Test {
protected:
    static void SetUpTestSuite() {
        // The GL context has to exist before the renderer objects are created below.
        window_ = gl_test_context(320, 240);
        static const bool started = [] {
            mem_init();
            g_video.opt = VideoOptions{};
            g_video.opt.scale = 1;
            // Each presentation must write its picture, since presented() reads the result from
            // the dump file.
            g_video.opt.dump_every = 1;
            // Per process: ctest runs the tests of this file side by side.
            g_video.opt.dump_dir = std::string(TEST_OUTPUT_DIR) + "/frames_" + std::to_string(getpid());
            std::filesystem::create_directories(g_video.opt.dump_dir);
            g_video.S = 1;
            renderer_objects_create();
            draw_init();
            render_queue_open(2);
            return true;
        }();
        (void)started;
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(g_video.opt.dump_dir); }
    // The window is half the picture's size, so reference pictures stay small.
    void SetUp() override {
        // The letterbox test resizes the shared window, so the size is set again for each test.
        gl_test_context(320, 240);
        // Stripes left by an earlier test would otherwise still be in guest memory. A row is 640
        // pixels of two bytes, and 576 rows cover more than the 480 the stripes fill.
        memset(gx_memory(kXfbCpu), 0, 1280 * 576);
        video_set_xfb(kXfbA);
        video_set_stride(1280);
        video_set_lines(480);
    }
    static uint8_t* gx_memory(uint32_t physical) { return g_mem + (0x80000000u | physical); }

    // Presents and returns the window's picture from the frame dump.
    static Picture presented() {
        // The file name is built after present() because the dump carries the updated presentation
        // count: count 7 is read from frame_000007.png.
        present(window_);
        Picture p;
        const std::string name = g_video.opt.dump_dir + "/frame_" +
                                 [] {
                                     char n[16];
                                     snprintf(n, sizeof n, "%06llu", (unsigned long long)g_video.cnt[kCntPresents]);
                                     return std::string(n);
                                 }() +
                                 ".png";
        EXPECT_TRUE(read_stored_png(name, p)) << name;
        return p;
    }
    static Rgba at(const Picture& p, int x, int y) {
        // A pixel beyond the picture comes back as transparent black, which cannot match the
        // opaque colours the tests expect. Coordinates must not be negative.
        if (x >= p.width || y >= p.height) return {0, 0, 0, 0};
        const uint8_t* c = &p.rgba[(size_t(y) * p.width + x) * 4];
        return {c[0], c[1], c[2], c[3]};
    }

    static SDL_Window* window_;
};
SDL_Window* Rendering::window_ = nullptr;

bool same(Rgba a, Rgba b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }
std::string text(Rgba c) {
    char t[40];
    snprintf(t, sizeof t, "(%d, %d, %d, %d)", c.r, c.g, c.b, c.a);
    return t;
}

// A whole-EFB clear, two clears of rectangles, an XFB copy, presented.
void draw_three_clears() {
    // The first clear lays the background, and the two smaller ones paint over it. In the
    // half-size window red covers x 32 to 159 and y 24 to 119, green x 160 to 259 and y 120 to
    // 179. The copies to kCopyAddress matter only for the clear that follows each; the last copy
    // takes the upper 480 rows to the XFB without clearing.
    Chunk()
        .clear_values({0x20, 0x30, 0x40, 0xFF}, 0xFFFFFF)
        .copy(0, 0, 640, 528, kCopyAddress, kClear)
        .clear_values({0xFF, 0x00, 0x00, 0xFF}, 0xFFFFFF)
        .copy(64, 48, 256, 192, kCopyAddress, kClear)
        .clear_values({0x00, 0xC0, 0x40, 0xFF}, 0xFFFFFF)
        .copy(320, 240, 200, 120, kCopyAddress, kClear)
        .copy(0, 0, 640, 480, kXfbA, kToXfb)
        .replay();
}

TEST_F(Rendering, GoldenClearsAndAnXfbCopy) {
    draw_three_clears();
    const Picture p = presented();
    EXPECT_TRUE(same(at(p, 5, 5), {0x20, 0x30, 0x40, 0xFF})) << text(at(p, 5, 5));
    EXPECT_TRUE(same(at(p, 50, 50), {0xFF, 0, 0, 0xFF})) << text(at(p, 50, 50));
    EXPECT_TRUE(same(at(p, 200, 150), {0, 0xC0, 0x40, 0xFF})) << text(at(p, 200, 150));
    // This pixel lies diagonally just outside the red corner at (32, 24), so a picture shifted up
    // or left by one pixel fails here.
    EXPECT_TRUE(same(at(p, 31, 23), {0x20, 0x30, 0x40, 0xFF})) << text(at(p, 31, 23));
    EXPECT_EQ(compare_with_reference("clears_and_xfb_copy", p), "");
}

TEST_F(Rendering, GoldenLetterboxedWindows) {
    draw_three_clears();
    struct Case {
        int w, h;
        bool widescreen;
        const char* name;
    };
    // A 4:3 picture in 400 by 240 is 320 wide, leaving bars of 40 columns: column 39 is black and
    // 42 shows the picture. A 16:9 picture in 320 by 240 is 180 high, leaving bars of 30 rows, so
    // rows 29 and 211 are black.
    for (const Case c : {Case{400, 240, false, "letterbox_400x240_4x3"}, Case{320, 240, true, "letterbox_320x240_16x9"}}) {
        gl_test_context(c.w, c.h);
        g_video.opt.widescreen = c.widescreen;
        const Picture p = presented();
        // The option is global and the assertion below can leave the test early, so it is put back
        // before any check.
        g_video.opt.widescreen = false;
        ASSERT_EQ(p.width, c.w) << "the offscreen window did not take the size";
        EXPECT_EQ(compare_with_reference(c.name, p), "") << c.name;
        if (!c.widescreen) {
            EXPECT_TRUE(same(at(p, 39, 120), {0, 0, 0, 0xFF})) << text(at(p, 39, 120));
            EXPECT_TRUE(same(at(p, 42, 2), {0x20, 0x30, 0x40, 0xFF})) << text(at(p, 42, 2));
        } else {
            EXPECT_TRUE(same(at(p, 160, 29), {0, 0, 0, 0xFF})) << text(at(p, 160, 29));
            EXPECT_TRUE(same(at(p, 160, 211), {0, 0, 0, 0xFF})) << text(at(p, 160, 211));
        }
    }
}

// Stripes of known YUV values written by the "CPU" into guest memory.
void write_yuv_stripes(uint32_t address) {
    // Each entry holds two pixels as Y, Cb, Y, Cr, which is why x advances by two. A stripe is 160
    // pixels wide, and x / 160 picks the entry.
    const uint8_t stripes[4][4] = {{235, 128, 235, 128}, {81, 90, 81, 240}, {145, 54, 145, 34}, {41, 240, 41, 110}};
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; x += 2) memcpy(g_mem + (0x80000000u | address) + y * 1280 + x * 2, stripes[x / 160], 4);
}

TEST_F(Rendering, GoldenCpuWrittenPictureAfterNinePresentations) {
    Chunk().clear_values({0x10, 0x80, 0x10, 0xFF}, 0xFFFFFF).copy(0, 0, 640, 528, kCopyAddress, kClear)
        .copy(0, 0, 640, 480, kXfbCpu, kToXfb).replay();
    // The CPU bytes are written after the GPU copy to the same address, so there are two
    // candidates for the picture. The copy has to win for eight presentations and the guest memory
    // on the ninth.
    write_yuv_stripes(kXfbCpu);
    video_set_xfb(kXfbCpu);
    for (int n = 1; n <= 8; ++n) {
        const Picture p = presented();
        EXPECT_TRUE(same(at(p, 40, 50), {0x10, 0x80, 0x10, 0xFF})) << "presentation " << n << " " << text(at(p, 40, 50));
    }
    const Picture p = presented();
    // The decoding table's values: white 254, red (254, 0, 0), green (0, 255, 0), blue (0, 0, 255).
    EXPECT_TRUE(same(at(p, 40, 50), {254, 254, 254, 255})) << text(at(p, 40, 50));
    // Window columns are half the picture's: column 120 is pixel 240, in the second stripe, and
    // columns 200 and 280 fall in the third and fourth.
    EXPECT_TRUE(same(at(p, 120, 50), {254, 0, 0, 255})) << text(at(p, 120, 50));
    EXPECT_TRUE(same(at(p, 200, 50), {0, 255, 0, 255})) << text(at(p, 200, 50));
    EXPECT_TRUE(same(at(p, 280, 50), {0, 0, 255, 255})) << text(at(p, 280, 50));
    EXPECT_EQ(compare_with_reference("cpu_written_yuv", p), "");
}

TEST_F(Rendering, AllZeroCpuPictureShowsTheLastGpuCopy) {
    Chunk().clear_values({0x55, 0x66, 0x77, 0xFF}, 0xFFFFFF).copy(0, 0, 640, 528, kCopyAddress, kClear)
        .copy(0, 0, 640, 480, kXfbA, kToXfb).replay();
    // No copy in these tests targets this address, and its memory is zeroed, so neither source has
    // a picture. The presentation must fall back to the copy just made at kXfbA.
    constexpr uint32_t kNeverCopied = 0x00680000;
    memset(gx_memory(kNeverCopied), 0, 1280 * 480);
    video_set_xfb(kNeverCopied);
    const Picture p = presented();
    EXPECT_TRUE(same(at(p, 150, 100), {0x55, 0x66, 0x77, 0xFF})) << text(at(p, 150, 100));
}

// Serves the read-back requests of another thread until it is done.
template <typename Request>
void serve_while(Request request) {
    // The GL context belongs to this thread, so the request runs on another one and waits there
    // while this loop serves it. The take must also return when the queue is empty, or the loop
    // would never see the flag after the last request. Chunks without a request are dropped here.
    std::atomic<bool> done{false};
    std::thread requester([&] {
        request();
        done = true;
    });
    while (!done) {
        RenderChunk chunk;
        if (render_queue_take(chunk, 1) && chunk.request) readback_serve(chunk.address);
    }
    requester.join();
}

TEST_F(Rendering, EfbReadBackReturnsTheClearedColourAndDepth) {
    // The second clear covers x 600 to 639 and y 500 to 527. The last pixel of the EFB must
    // therefore show it, while the pixel at row 499 in the same column must keep the first clear.
    // Colours come back with alpha in the top byte.
    Chunk().clear_values({0x12, 0x34, 0x56, 0x78}, 0x123456).copy(0, 0, 640, 528, kCopyAddress, kClear)
        .clear_values({0x9A, 0xBC, 0xDE, 0xF0}, 0x000100).copy(600, 500, 40, 28, kCopyAddress, kClear).replay();
    std::vector<uint32_t> argb, z;
    serve_while([&] { EXPECT_TRUE(video_efb_read(argb, z)); });
    ASSERT_EQ(argb.size(), 640u * 528u);
    EXPECT_EQ(argb[0], 0x78123456u);
    EXPECT_EQ(z[0], 0x123456u);
    EXPECT_EQ(argb[527 * 640 + 639], 0xF09ABCDEu);
    EXPECT_EQ(z[527 * 640 + 639], 0x000100u);
    EXPECT_EQ(argb[499 * 640 + 639], 0x78123456u);
}

// Rounds to the nearest of n equal steps, as a channel with n + 1 levels stores it: 200 / 255 in
// 15 steps is 11.76, so step 12, which byte() turns into 204.
float q(float v, float n) { return std::floor(v * n + 0.5f) / n; }
uint8_t byte(float v) { return uint8_t(std::lround(v * 255)); }

// The copy program's output for a flat source colour, from the format table.
Rgba expected_copy(uint32_t format, Rgba src, bool intensity) {
    const float r = src.r / 255.0f, g = src.g / 255.0f, b = src.b / 255.0f, a = src.a / 255.0f;
    // Without the intensity flag, red takes its place. In byte units the colour (200, 100, 50)
    // gives 51.4 + 50.4 + 4.9 + 16, or 123 when rounded. Only formats 0 to 3 and 8 use this value;
    // the others ignore the flag.
    const float i = intensity ? std::clamp(0.257f * r + 0.504f * g + 0.098f * b + 16.0f / 255, 0.0f, 1.0f) : r;
    auto all = [](float v) { return Rgba{byte(v), byte(v), byte(v), byte(v)}; };
    switch (format) {
    case 0: return all(q(i, 15));
    case 1: case 8: return all(i);
    case 2: return {byte(q(i, 15)), byte(q(i, 15)), byte(q(i, 15)), byte(q(a, 15))};
    case 3: return {byte(i), byte(i), byte(i), byte(a)};
    case 4: return {byte(q(r, 31)), byte(q(g, 63)), byte(q(b, 31)), 255};
    case 5:
        // From alpha 0.875 up the texel is opaque with five bits per colour; below that it has
        // four bits per colour and three of alpha. The test's source alphas 0xF0 and 0x40 take one
        // branch each; 0x40 ends up as step 2 of 7, or 73.
        return a >= 0.875f ? Rgba{byte(q(r, 31)), byte(q(g, 31)), byte(q(b, 31)), 255}
                           : Rgba{byte(q(r, 15)), byte(q(g, 15)), byte(q(b, 15)), byte(q(a, 7))};
    case 7: return all(a);
    case 9: return all(g);
    case 10: return all(b);
    case 11: return {byte(r), byte(r), byte(r), byte(g)};
    case 12: return {byte(g), byte(g), byte(g), byte(b)};
    // Formats 6, 13, 14 and 15 are expected to return the source unchanged.
    default: return src;
    }
}

TEST_F(Rendering, CopyReadBackOfEveryCopyFormat) {
    for (const Rgba src : {Rgba{0xC8, 0x64, 0x32, 0xF0}, Rgba{0x11, 0xEE, 0x80, 0x40}})
        for (uint32_t format = 0; format < 16; ++format)
            for (const bool intensity : {false, true}) {
                const uint32_t execute = format_bits(format) | (intensity ? kIntensity : 0);
                // The clear fills the EFB with the source colour, and the small copy is then taken
                // from inside it. As the source is flat, checking the first pixel is enough.
                Chunk().clear_values(src, 0xFFFFFF).copy(0, 0, 640, 528, kXfbA, kClear)
                    .copy(8, 8, 16, 8, kCopyAddress, execute).replay();
                std::vector<uint8_t> rgba;
                serve_while([&] { EXPECT_TRUE(video_copy_read(kCopyAddress, 16, 8, rgba)); });
                ASSERT_EQ(rgba.size(), 16u * 8 * 4);
                const Rgba got{rgba[0], rgba[1], rgba[2], rgba[3]};
                const Rgba want = expected_copy(format, src, intensity);
                EXPECT_TRUE(same(got, want)) << "format " << format << " intensity " << intensity << " from "
                                             << text(src) << ": " << text(got) << ", want " << text(want);
            }
}

TEST_F(Rendering, HalfSizeCopyAveragesAndDepthCopiesCarryTheDepth) {
    // Only column 0 is white, so the first output pixel averages one white and one black column,
    // and the second averages two black ones. Both clears write the same depth, which the depth
    // copy below reads.
    Chunk().clear_values({0, 0, 0, 0xFF}, 0xABCDEF).copy(0, 0, 640, 528, kXfbA, kClear)
        .clear_values({0xFF, 0xFF, 0xFF, 0xFF}, 0xABCDEF).copy(0, 0, 1, 528, kXfbA, kClear)
        .copy(0, 0, 640, 528, kCopyAddress, kHalf | format_bits(1)).replay();
    ASSERT_EQ(g_video.efb_copies[kCopyAddress].width, 320);
    ASSERT_EQ(g_video.efb_copies[kCopyAddress].height, 264);
    std::vector<uint8_t> rgba;
    serve_while([&] { EXPECT_TRUE(video_copy_read(kCopyAddress, 320, 264, rgba)); });
    EXPECT_EQ(rgba[0], 128) << "one white of two columns";  // (255 + 0) / 2, rounded
    EXPECT_EQ(rgba[4], 0);

    // With this pixel format the copy takes depth instead of colour: 0xABCDEF comes back with its
    // top byte in red, the middle one in green and the lowest in blue.
    Chunk().bp(0x43, 3).copy(0, 0, 8, 8, kCopyAddress, format_bits(6)).replay();
    serve_while([&] { EXPECT_TRUE(video_copy_read(kCopyAddress, 8, 8, rgba)); });
    EXPECT_EQ(rgba[0], 0xAB);
    EXPECT_EQ(rgba[1], 0xCD);
    EXPECT_EQ(rgba[2], 0xEF);
    // The register value outlives the chunk, so the format with alpha is restored for later tests.
    Chunk().bp(0x43, 1).replay();
}

TEST_F(Rendering, ClearWithoutUpdatesClearsNothing) {
    // The update registers are zeroed after clear_values(), which would otherwise turn them on
    // again. Neither the red nor the depth 0 of the second clear may reach the EFB.
    Chunk().clear_values({0x40, 0x40, 0x40, 0xFF}, 0xFFFFFF).copy(0, 0, 640, 528, kXfbA, kClear)
        .clear_values({0xFF, 0, 0, 0xFF}, 0).bp(0x40, 0).bp(0x41, 0).copy(0, 0, 640, 528, kXfbA, kClear).replay();
    std::vector<uint32_t> argb, z;
    serve_while([&] { EXPECT_TRUE(video_efb_read(argb, z)); });
    EXPECT_EQ(argb[1000], 0xFF404040u);
    EXPECT_EQ(z[1000], 0xFFFFFFu);
}

}  // namespace

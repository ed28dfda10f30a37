// A guest draws through the toolkit's GX writer while the test stands in for
// the video thread: what the front end records must be what the guest drew,
// and the guest learns of a draw-done only once the replay has reached it.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "gx/gx.h"
#include "gx/gx_state.h"
#include "gx/readback.h"
#include "gx/render_queue.h"
#include "hw/hw_lock.h"
#include "sample/toolkit/calls.h"
#include "sample/toolkit/guest_gx.h"
#include "sample/toolkit/guest_hw.h"
#include "sample/toolkit/guest_memory.h"
#include "sample/toolkit/guest_os.h"
#include "tests/support/guest_harness.h"
#include "tests/support/gx_records.h"

namespace {

using namespace guest;
using gxtest::Records;

constexpr uint32_t kFifo = 0x80900000;
constexpr uint32_t kFifoSize = 0x10000;
constexpr uint32_t kTexture = 0x80910000;   // C8, 8 x 4: one 32-byte block
constexpr uint32_t kPalette = 0x80910100;   // 256 RGB565 entries
constexpr uint32_t kMatrices = 0x80910400;  // array 12: 3 x 4 matrices, 48 bytes apart
constexpr uint32_t kList = 0x80910800;
constexpr uint32_t kXfb = 0x80A00000;
constexpr uint32_t kTlutTmem = 0x40000;

// Stands in for the video thread: takes each chunk, keeps its records and
// acknowledges the draw-done records it reaches. With `peeks`, it serves
// read-back requests with every pixel equal to the request's number (from 1),
// and on the first request raises a PE token interrupt and holds the request
// until the next one arrives (at most 5 s), so the guest's handler runs while
// the first peek waits.
class Consumer {
public:
    explicit Consumer(bool peeks = false) : peeks_(peeks) {
        render_queue_open(2);
        gx_start(true);
        thread_ = std::thread([this] { loop(); });
    }
    ~Consumer() {
        stop_ = true;
        thread_.join();
    }
    Records records() {
        std::lock_guard<std::mutex> lock(mx_);
        return records_;
    }
    int frames() const { return frames_; }
    int draw_dones_reached() const { return reached_; }
    int requests() const { return requests_; }

private:
    static void serve(int number) {
        video_serve_readback([number](ReadbackTargets& t) {
            if (!t.argb) return;
            t.argb->assign(640 * 528, uint32_t(number));
            t.z->assign(640 * 528, 0);
        });
    }

    void loop() {
        bool holding = false;
        auto held_since = std::chrono::steady_clock::now();
        while (!stop_) {
            RenderChunk chunk;
            if (!render_queue_take(chunk, 5)) {
                if (holding && std::chrono::steady_clock::now() - held_since > std::chrono::seconds(5)) {
                    serve(1);
                    holding = false;
                }
                continue;
            }
            if (chunk.request) {
                if (!peeks_) {
                    ADD_FAILURE() << "a read-back request nobody asked for";
                    continue;
                }
                const int number = ++requests_;
                if (number == 1) {
                    hw_run_locked([] { gx_token(0x3333, true); });
                    holding = true;
                    held_since = std::chrono::steady_clock::now();
                    continue;
                }
                if (holding) serve(1);
                holding = false;
                serve(number);
                continue;
            }
            const Records got(chunk.bytes);
            {
                std::lock_guard<std::mutex> lock(mx_);
                records_.append(got);
            }
            frames_ += chunk.frames;
            for (const RecordView& r : got) {
                if (r.kind != kRecDrawDone) continue;
                ++reached_;
                gx_draw_done_reached();
            }
            render_queue_done(chunk);
        }
    }

    const bool peeks_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::mutex mx_;
    Records records_;
    std::atomic<int> frames_{0}, reached_{0}, requests_{0};
};

// Guest functions of the peek test: an interrupt handler that peeks and lets
// a second thread peek, and that thread.
constexpr uint32_t kPeekHandler = inprocess::kJobText;
constexpr uint32_t kSecondPeeker = inprocess::kJobText + 0x40;
constexpr uint32_t kSecondThread = inprocess::kJobData;          // its OS thread record
constexpr uint32_t kPeeks = inprocess::kJobData + 0x400;         // the handler's and the thread's answers
constexpr uint32_t kEfbPixel = 0xC8000000 | 5 << 12 | 3 << 2;    // colour of pixel (3, 5)

// On the first token interrupt only; the drivers' handler takes the rest.
void peek_handler(PPCContext& ctx) {
    const bool token = r16(gx::kPeInterrupt) & gx::kPeTokenStatus;
    call_indirect(ctx, hw::kExternalHandler, kPeekHandler + 0x20);
    if (!token || r32(kPeeks) != 0) return;
    w32(kPeeks, r32(kEfbPixel));                           // a peek inside the waiting one
    gx::bp_load(0x41, 0x000456);                           // something new for the second thread to read back
    gx::flush();
    os::OSResumeThread(ctx, kSecondThread);
    os::OSSwitchFromInterrupt(ctx);  // the second thread peeks, ends, and this one goes on
    gx::bp_load(0x41, 0x000789);     // recorded while the first peek still waits
    gx::flush();
}

void second_peeker(PPCContext& ctx) {
    w32(kPeeks + 4, r32(kEfbPixel));
    os::OSExitThread(ctx, 0);
}

// The guest of this process, with the drivers' interrupt handler in place.
inprocess::GuestHarness& guest_with_drivers() {
    static inprocess::GuestHarness& harness = []() -> inprocess::GuestHarness& {
        inprocess::GuestHarness& h = inprocess::GuestHarness::start(
            {{kPeekHandler, peek_handler, "peek_handler"}, {kSecondPeeker, second_peeker, "second_peeker"}});
        h.run([](PPCContext& ctx, uint64_t) { hw::init(ctx); }, 1);
        return h;
    }();
    return harness;
}

// Idles the guest until `done` holds; a guard against hanging, not a timing check.
template <typename Done>
bool idle_until(PPCContext& ctx, Done done) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > give_up) return false;
        ppc_idle(ctx);
    }
    return true;
}

struct Vertex {
    float x, y, z;
    uint32_t rgba;
    float s, t;
};

void put_vertex(const Vertex& v) {
    gx::put_f32(v.x);
    gx::put_f32(v.y);
    gx::put_f32(v.z);
    gx::put32(v.rgba);
    gx::put_f32(v.s);
    gx::put_f32(v.t);
}

// What the front end must decode `v` to: absent attributes zero, the absent
// colour 1 opaque white, the position matrix index from CP 0x30.
GVtx decoded(const Vertex& v, uint8_t position_matrix) {
    GVtx g;
    memset(&g, 0, sizeof g);
    g.pos[0] = v.x;
    g.pos[1] = v.y;
    g.pos[2] = v.z;
    g.tex[0][0] = v.s;
    g.tex[0][1] = v.t;
    for (int i = 0; i < 4; ++i) g.color[0][i] = static_cast<uint8_t>(v.rgba >> (24 - 8 * i));
    memset(g.color[1], 0xFF, 4);
    g.matrix[0] = position_matrix;
    return g;
}

void expect_batch(const RecordView& draw, size_t batch, const std::vector<Vertex>& vertices, uint8_t matrix) {
    ASSERT_EQ(draw.kind, kRecDraw);
    ASSERT_LT(batch, draw.batches().size());
    const DrawBatchView got = *std::next(draw.batches().begin(), ptrdiff_t(batch));
    ASSERT_EQ(got.count, vertices.size());
    for (size_t i = 0; i < vertices.size(); ++i) {
        const GVtx want = decoded(vertices[i], matrix);
        const uint8_t* got_bytes = got.vertices + i * sizeof(GVtx);
        const auto* want_bytes = reinterpret_cast<const uint8_t*>(&want);
        const size_t first_difference = std::mismatch(want_bytes, want_bytes + sizeof want, got_bytes).first - want_bytes;
        EXPECT_EQ(first_difference, sizeof want) << "vertex " << i << " differs from byte " << first_difference
                                                 << " (0-11 position, 112-119 colours, 120-128 matrix indices)";
    }
}

std::string bp(uint8_t reg, uint32_t value) {
    char line[32];
    snprintf(line, sizeof line, "BP %02X %06X\n", reg, value);
    return line;
}

// A 5-bit field of an RGB565 value widened to 8 bits by bit replication.
uint8_t expand5(uint16_t v, int shift) { return static_cast<uint8_t>((v >> shift & 31) << 3 | (v >> shift & 31) >> 2); }

const std::vector<Vertex> kQuad = {
    {-1, 1, 0, 0xFF0000FF, 0, 0}, {1, 1, 0, 0x00FF00FF, 1, 0}, {1, -1, 0, 0x0000FF80, 1, 1}, {-1, -1, 0, 0x12345678, 0, 1}};
const std::vector<Vertex> kTriangle = {{0, 0, -2, 0xFFFFFFFF, 0.5f, 0.5f}, {3, 0, -2, 0x80808080, 1, 0.25f}, {0, 3, -2, 0x01020304, 0, 1}};

TEST(GxFrame, RecordsWhatTheGuestDrewAndWaitsForTheReplay) {
    inprocess::GuestHarness& guest = guest_with_drivers();
    Consumer consumer;
    std::vector<uint16_t> palette(256);
    std::vector<uint8_t> indices(32);
    std::vector<uint32_t> matrix(12);
    for (uint32_t i = 0; i < 256; ++i) palette[i] = static_cast<uint16_t>(i * 0x9E37 + 0x1234);
    for (uint32_t i = 0; i < 32; ++i) indices[i] = static_cast<uint8_t>(i * 37 + 5);
    for (uint32_t i = 0; i < 12; ++i) matrix[i] = gx::bits(0.5f * static_cast<float>(i) - 2);
    const uint32_t projection[7] = {gx::bits(1.5f), 0, gx::bits(2), 0, gx::bits(-1.001f), gx::bits(-0.1f), 0};
    uint32_t list_size = 0;
    int reached_when_wait_returned = -1;

    guest.run([&](PPCContext& ctx, uint64_t) {
        for (uint32_t i = 0; i < 256; ++i) w16(kPalette + 2 * i, palette[i]);
        for (uint32_t i = 0; i < 32; ++i) w8(kTexture + i, indices[i]);
        for (uint32_t i = 0; i < 12; ++i) w32(kMatrices + 48 + 4 * i, matrix[i]);  // entry 1
        gx::init(kFifo, kFifoSize);

        gx::begin_display_list(kList, 0x100);
        gx::bp_load(0x41, 0x0004BC);
        gx::begin(gx::kTriangles, 0, 3);
        for (const Vertex& v : kTriangle) put_vertex(v);
        list_size = gx::end_display_list();

        gx::cp_load(0x30, 3);  // position matrix 3
        gx::set_array(12, kMatrices, 48);
        gx::xf_load(0x1020, projection, 7);
        gx::xf_load_indexed(0, 1, 3 * 4, 12);
        gx::set_gen_mode(1, 1, 1);
        gx::set_tev_order(0, 0, 0);
        gx::set_vtx_desc(gx::desc_position(gx::kDirect) | gx::desc_color(0, gx::kDirect), gx::desc_texcoord(0, gx::kDirect));
        gx::set_vtx_attr_fmt(0, gx::vat_position(true, gx::kF32, 0) | gx::vat_color(0, gx::kRgba8) |
                                    gx::vat_texcoord0(true, gx::kF32, 0), 0, 0);
        gx::load_tlut(kPalette, kTlutTmem, 256);
        gx::load_texture(0, {.address = kTexture, .width = 8, .height = 4, .format = gx::kC8,
                             .tlut_tmem = kTlutTmem, .tlut_format = gx::kTlutRGB565});
        gx::begin(gx::kQuads, 0, 4);
        for (const Vertex& v : kQuad) put_vertex(v);
        gx::call_display_list(kList, list_size);
        gx::copy_to_xfb(kXfb, 640, 480, false);
        gx::set_draw_done();
        gx::wait_draw_done(ctx);
        reached_when_wait_returned = consumer.draw_dones_reached();
    }, 1);

    EXPECT_EQ(list_size, 96u);  // 5 + 3 + 3 x 24 bytes, padded to bursts
    EXPECT_EQ(reached_when_wait_returned, 1) << "the wait returned before the replay reached the draw-done";
    EXPECT_EQ(consumer.frames(), 1);

    const Records records = consumer.records();
    const std::string expected = "XF 1020 x7\nXF 000C x12\n" + bp(0x00, 0x000011) + bp(0x28, 0x000040) +
                                 bp(0x80, 0x000090) + bp(0x84, 0) + bp(0x88, 0x900C07) + bp(0x8C, 0x0D8000) +
                                 bp(0x94, (kTexture & 0x1FFFFFFF) >> 5) + bp(0x98, 0x000600) +
                                 "TEXTURE map 0 id 1 8x4 levels 1\nDRAW 80 flags 1 batches 4\n" + bp(0x41, 0x0004BC) +
                                 "DRAW 90 flags 1 batches 3\n" + bp(0x49, 0) + bp(0x4A, 0x077E7F) +
                                 bp(0x4B, (kXfb & 0x1FFFFFFF) >> 5) + bp(0x52, 0x004000) + "FRAME\nDRAW DONE\n";
    ASSERT_EQ(describe(records), expected);

    EXPECT_EQ(gxtest::xf_words(records[0]), std::vector<uint32_t>(projection, projection + 7));
    EXPECT_EQ(gxtest::xf_words(records[1]), matrix);

    const RecordView& texture = records[10];
    std::vector<uint8_t> texels;
    for (uint8_t index : indices) {
        const uint16_t c = palette[index];
        const uint8_t g6 = c >> 5 & 63;
        for (uint8_t channel : {expand5(c, 11), static_cast<uint8_t>(g6 << 2 | g6 >> 4), expand5(c, 0), uint8_t{255}})
            texels.push_back(channel);
    }
    EXPECT_EQ(texture.texture().map, 0);
    EXPECT_EQ(gxtest::texels(texture), texels);

    expect_batch(records[11], 0, kQuad, 3);
    expect_batch(records[13], 0, kTriangle, 3);
}

TEST(GxFrame, TokensAndBreakpointsReachTheInterruptHandler) {
    inprocess::GuestHarness& guest = guest_with_drivers();
    Consumer consumer;
    uint16_t token_read = 0;
    bool token_seen = false, breakpoint_seen = false;
    uint16_t control_after = 0;

    guest.run([&](PPCContext& ctx, uint64_t) {
        gx::init(kFifo, kFifoSize);
        gx::set_token(0x1111);
        token_read = gx::read_token();
        gx::draw_sync(0x2222);
        token_seen = idle_until(ctx, [] { return r32(hw::kLastToken) == 0x2222; });

        // The next burst stops the command processor until the handler
        // disables the breakpoint.
        const uint32_t hits = r32(hw::kBreakpointsHit);
        gx::set_breakpoint(r32(gx::kPiFifoWrite) & 0x1FFFFFFF);
        gx::bp_load(0x41, 0x000123);
        gx::flush();
        breakpoint_seen = idle_until(ctx, [&] { return r32(hw::kBreakpointsHit) == hits + 1; });
        control_after = r16(gx::kCpControl);
        gx::draw_done(ctx);
    }, 1);

    EXPECT_EQ(token_read, 0x1111);
    EXPECT_TRUE(token_seen);
    EXPECT_TRUE(breakpoint_seen);
    EXPECT_EQ(control_after, gx::kCpReadEnable | gx::kCpLinkEnable);
    EXPECT_EQ(describe(consumer.records()), bp(0x41, 0x000123) + "DRAW DONE\n");
}

// A peek waits for the read-back while taking interrupts: a handler that
// peeks on the same thread, and another thread it switches to that peeks,
// each get their own read-back, and what the handler records while the
// first peek waits is not taken as covered by that peek's read-back.
TEST(GxFrame, PeeksFromAnInterruptHandlerAndAnotherThreadWhileAPeekWaits) {
    inprocess::GuestHarness& guest = guest_with_drivers();
    Consumer consumer(true);
    uint32_t first = 0, again = 0, in_handler = 0, in_thread = 0;
    guest.run(
        [&](PPCContext& ctx, uint64_t) {
            gx::init(kFifo, kFifoSize);
            w32(kPeeks, 0);
            w32(kPeeks + 4, 0);
            os::OSSetInterruptHandler(ctx, 4, kPeekHandler);
            os::OSCreateThread(ctx, kSecondThread, kSecondPeeker, 0, inprocess::kSecondStackTop, 16);
            first = r32(kEfbPixel);
            again = r32(kEfbPixel);
            in_handler = r32(kPeeks);
            in_thread = r32(kPeeks + 4);
            hw::init(ctx);  // the drivers' handler again
        },
        1, std::chrono::seconds(60));
    EXPECT_EQ(first, 1u);
    EXPECT_EQ(in_handler, 2u);
    EXPECT_EQ(in_thread, 3u);
    EXPECT_EQ(again, 4u) << "the handler's record after the last read-back needs another";
    EXPECT_EQ(consumer.requests(), 4);
}

TEST(GxFrame, DisplayListThatDoesNotFitIsRefused) {
    inprocess::GuestHarness& guest = guest_with_drivers();
    uint32_t fits = 0, too_long = 0;
    guest.run([&](PPCContext&, uint64_t) {
        gx::begin_display_list(kList, 32);
        gx::bp_load(0x41, 1);
        fits = gx::end_display_list();
        gx::begin_display_list(kList, 32);
        for (int i = 0; i < 7; ++i) gx::bp_load(0x41, 1);
        too_long = gx::end_display_list();
    }, 1);
    EXPECT_EQ(fits, 32u);
    EXPECT_EQ(too_long, 0u);
}

}  // namespace

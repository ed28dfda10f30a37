// The hand-over of records to the video thread: the frames-ahead bound, the
// chunk bound, buffer reuse, and a guest with interrupts disabled never
// blocking in it.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "runtime/thread_state.h"
#include "tests/support/gx_stream.h"

namespace {

using gxtest::Stream;

// One complete frame in the guest's stream: the write of 0x4000 to BP register 0x52 is recorded
// and followed by a frame mark, as the description of the second chunk shows below.
std::vector<uint8_t> frame_bytes() { return Stream().bp(0x52, 1u << 14).bytes; }

TEST(RenderQueue, TheWriterOfTheNextFrameWaitsForTheReplayOfTheLast) {
    // The bound is one frame, so the first submission fills the queue.
    gxtest::start_recording(1);
    gxtest::parse_all(frame_bytes());
    gx_submit_pending();
    EXPECT_EQ(render_queue_frames(), 1);

    std::atomic<bool> handed_over{false};
    std::thread writer([&] {
        gxtest::parse_all(frame_bytes());
        gx_submit_pending();  // no guest context: may wait
        handed_over = true;
    });
    RenderChunk first;
    // The first chunk is already queued, so this gets it whether or not the writer has started.
    ASSERT_TRUE(render_queue_take(first, 10000));
    EXPECT_EQ(first.frames, 1);
    // Taking a chunk frees no room; its frame counts until render_queue_done. The check therefore
    // holds however the threads are scheduled.
    EXPECT_FALSE(handed_over) << "the second frame went past a full queue";
    render_queue_done(first);
    // After the join the second chunk is certainly queued, so the take below need not wait.
    writer.join();
    EXPECT_TRUE(handed_over);
    EXPECT_EQ(render_queue_frames(), 1);
    RenderChunk second;
    ASSERT_TRUE(render_queue_take(second, 0));
    EXPECT_EQ(describe(gxtest::Records(second.bytes)), "BP 52 004000\nFRAME\n");
}

TEST(RenderQueue, AGuestWithInterruptsDisabledDoesNotBlock) {
    gxtest::start_recording(1);
    gxtest::parse_all(frame_bytes());
    gx_submit_pending();
    PPCContext ctx{};
    // Bit 0x8000 of the MSR enables external interrupts and is clear here.
    ctx.msr = 0x2000;  // external interrupts off
    t_ppc.ctx = &ctx;
    std::atomic_ref<uint32_t>(g_ppc_pending).store(0);
    gxtest::parse_all(frame_bytes());
    gx_submit_pending();
    // ctx lives on this stack frame, so the pointer is dropped before the test ends.
    t_ppc.ctx = nullptr;
    EXPECT_TRUE(g_graphics_handover_due) << "retried at the next poll";
    // The flag makes the guest poll, and the poll is where the hand-over is tried again. Until
    // then the records and their frame count stay with the writer.
    EXPECT_EQ(std::atomic_ref<uint32_t>(g_ppc_pending).load(), 1u);
    EXPECT_EQ(g_gx->rec_frames, 1);
    EXPECT_FALSE(g_gx->rec.empty());

    RenderChunk first;
    ASSERT_TRUE(render_queue_take(first, 0));
    render_queue_done(first);
    // The same call succeeds once the replay of the first frame is done, and clears the due flag.
    gx_submit_pending();
    EXPECT_FALSE(g_graphics_handover_due);
    EXPECT_TRUE(g_gx->rec.empty());
    EXPECT_EQ(render_queue_frames(), 1);
}

TEST(RenderQueue, ChunksWithoutFramesAreBoundedAndBuffersComeBack) {
    render_queue_open(2);
    std::vector<uint8_t> buffer;
    // With 0 frames in each chunk the frame bound never applies, so only the chunk bound of 256
    // can refuse.
    for (int i = 0; i < 256; ++i) {
        buffer.assign(100, uint8_t(i));
        ASSERT_TRUE(video_submit(buffer, 0, 0)) << i;
        EXPECT_TRUE(buffer.empty());
        // The submitted storage went into the queue and the writer got another buffer in exchange,
        // with at least 2 MiB (2097152 bytes) reserved.
        EXPECT_GE(buffer.capacity(), 2u << 20) << "a fresh buffer reserves room";
    }
    buffer.assign(1, 0);
    EXPECT_FALSE(video_submit(buffer, 0, 0)) << "257 chunks";
    EXPECT_EQ(buffer.size(), 1u) << "a refused buffer stays with its writer";

    RenderChunk chunk;
    ASSERT_TRUE(render_queue_take(chunk, 0));
    EXPECT_EQ(chunk.bytes, std::vector<uint8_t>(100, 0)) << "first in, first out";
    // Remembers the heap block itself; the chunk's storage must later turn up at this address in a
    // writer's buffer.
    const uint8_t* kept = chunk.bytes.data();
    render_queue_done(chunk);
    std::vector<uint8_t> next = {1};
    ASSERT_TRUE(video_submit(next, 0, 0));
    EXPECT_EQ(next.data(), kept) << "the replayed chunk's buffer is reused";
    EXPECT_TRUE(next.empty());
}

}  // namespace

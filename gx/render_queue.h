// The bounded hand-over of render records from the guest side to the video
// thread: chunks of recorded bytes, moved rather than copied, and at most
// `frames_ahead` frames queued ahead of the replay.
#pragma once

#include <cstdint>
#include <vector>

struct RenderChunk {
    std::vector<uint8_t> bytes;
    int frames = 0;
    bool request = false;   // a read-back request; carries no records
    uint32_t address = 0;   // of the request: 0 the whole EFB, else a copy's physical address
};

// Starts a fresh, empty queue that a consumer (the video thread) drains.
void render_queue_open(int frames_ahead);
bool render_queue_is_open();

// Queues `buffer` as a chunk holding `frames` frame records and gives the
// caller an empty replacement. Waits up to timeout_ms for room (negative:
// without limit); false when there was none.
bool video_submit(std::vector<uint8_t>& buffer, int frames, int timeout_ms);

// Queues a read-back request chunk and wakes the consumer.
void render_queue_request(uint32_t address);

// Consumer side: takes the head chunk, waiting up to wait_ms for one; false
// when the queue stayed empty.
bool render_queue_take(RenderChunk& chunk, int wait_ms);

// Consumer side, after replaying a record chunk: its frames leave the count
// and its buffer is kept for reuse.
void render_queue_done(RenderChunk& chunk);

// Frames queued and not yet replayed.
int render_queue_frames();

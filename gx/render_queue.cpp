/*
 * Carries chunks from the submitting side to the consumer through a deque under one mutex, with
 * one condition variable for arrivals and one for room. video_submit waits for room, moves the
 * buffer in and hands back a recycled one. The consumer calls render_queue_take, replays the chunk
 * and passes it to render_queue_done, which lowers the frame count and recycles the buffer.
 * Read-back requests go through the same deque, so they are reached only after the records queued
 * before them.
 */
#include "gx/render_queue.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

#include "gx/video_perf.h"
#include "platform/lock_rank.h"
#include "video/video_handover.h"

namespace {

constexpr size_t kMaxChunks = 256;
constexpr size_t kMaxSpare = 16;
constexpr size_t kFreshCapacity = 2u << 20;

struct Queue {
    // At least one frame: with zero, room() would never hold and a submit without a time limit
    // would wait forever.
    explicit Queue(int ahead) : frames_ahead(ahead < 1 ? 1 : ahead) {}
    const int frames_ahead;
    RankedPlainMutex qmx{LockRank::kRecordQueue, "record queue"};
    std::condition_variable_any q_space;  // the consumer took chunks
    std::condition_variable_any wake;     // a chunk arrived
    std::deque<RenderChunk> q;
    // Includes frames taken but not yet replayed, since only render_queue_done subtracts them.
    int q_frames = 0;
    std::vector<std::vector<uint8_t>> spare;

    // The chunk limit bounds chunks that carry no frame. The test runs before the new frames are
    // added, so with a limit of 2 and 1 queued, a chunk of 3 is still accepted and makes 4.
    bool room() const { return q_frames < frames_ahead && q.size() < kMaxChunks; }
};

// Opened once per renderer; the old queue is kept alive for anyone still
// holding it, which only happens in tests that open a fresh one.
std::shared_ptr<Queue> g_queue;
// Never held with qmx: `queue()` lets it go before the queue is locked.
RankedPlainMutex g_queue_mx{LockRank::kRecordQueue, "record queue handle"};

// The returned copy keeps the queue alive for the caller even if render_queue_open replaces it
// meanwhile.
std::shared_ptr<Queue> queue() {
    std::lock_guard lock(g_queue_mx);
    return g_queue;
}

}  // namespace

void render_queue_open(int frames_ahead) {
    auto fresh = std::make_shared<Queue>(frames_ahead);
    std::lock_guard lock(g_queue_mx);
    g_queue = std::move(fresh);
}

bool render_queue_is_open() { return queue() != nullptr; }

bool video_submit(std::vector<uint8_t>& buffer, int frames, int timeout_ms) {
    const std::shared_ptr<Queue> qp = queue();
    if (!qp) return false;
    Queue& s = *qp;
    std::unique_lock lock(s.qmx);
    {
        VideoPerfScope timed(kPerfWaiting);
        if (timeout_ms < 0) {
            s.q_space.wait(lock, [&] { return s.room(); });
        } else if (!s.q_space.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return s.room(); })) {
            return false;
        }
    }
    RenderChunk chunk;
    chunk.bytes = std::move(buffer);
    chunk.frames = frames;
    s.q.push_back(std::move(chunk));
    s.q_frames += frames;
    if (!s.spare.empty()) {
        // Spares were cleared, not freed, so they keep their capacity and recording rarely has to
        // reallocate.
        buffer = std::move(s.spare.back());
        s.spare.pop_back();
    } else {
        buffer = std::vector<uint8_t>();
        buffer.reserve(kFreshCapacity);
    }
    // Unlocked first, so the woken consumer does not run straight into a held mutex.
    lock.unlock();
    s.wake.notify_one();
    video_wake();
    return true;
}

void render_queue_request(uint32_t address) {
    const std::shared_ptr<Queue> qp = queue();
    if (!qp) return;
    {
        std::lock_guard lock(qp->qmx);
        RenderChunk chunk;
        chunk.request = true;
        chunk.address = address;
        // Skips the room() test, so a request gets in even when the queue is full. It adds no
        // frames but does count towards kMaxChunks while it is queued.
        qp->q.push_back(std::move(chunk));
    }
    qp->wake.notify_one();
    video_wake();
}

bool render_queue_take(RenderChunk& chunk, int wait_ms) {
    const std::shared_ptr<Queue> qp = queue();
    if (!qp) return false;
    Queue& s = *qp;
    std::unique_lock lock(s.qmx);
    if (!s.wake.wait_for(lock, std::chrono::milliseconds(wait_ms), [&] { return !s.q.empty(); })) return false;
    chunk = std::move(s.q.front());
    s.q.pop_front();
    return true;
}

void render_queue_done(RenderChunk& chunk) {
    const std::shared_ptr<Queue> qp = queue();
    if (!qp) return;
    Queue& s = *qp;
    {
        std::lock_guard lock(s.qmx);
        s.q_frames -= chunk.frames;
        if (s.spare.size() < kMaxSpare) {
            chunk.bytes.clear();
            s.spare.push_back(std::move(chunk.bytes));
        }
    }
    s.q_space.notify_all();
}

int render_queue_frames() {
    const std::shared_ptr<Queue> qp = queue();
    if (!qp) return 0;
    std::lock_guard lock(qp->qmx);
    return qp->q_frames;
}

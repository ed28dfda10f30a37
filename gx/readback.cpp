// Read-back requests: each waiting guest thread owns its request; requests
// are queued behind the records and served by the video thread in the same
// order, so a guest thread that takes its interrupts while it waits may
// let another one (or a handler on itself) ask for a read-back of its own.
#include "gx/readback.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "platform/lock_rank.h"

#include "gx/render_queue.h"
#include "runtime/ppc_interface.h"
#include "runtime/thread_state.h"

namespace {

struct Request {
    ReadbackTargets targets;
    bool ready = false;
};

RankedPlainMutex rb_mx{LockRank::kReadback, "read-back requests"};
std::condition_variable_any rb_cv;
std::deque<Request*> rb_pending;  // in the order their chunks were queued

// Queues the request and waits for the video thread, delivering the guest's
// interrupts meanwhile so its handlers are not starved by a long replay.
bool request(uint32_t address, const ReadbackTargets& targets) {
    if (!render_queue_is_open()) return false;
    Request mine{targets};
    std::unique_lock lock(rb_mx);
    rb_pending.push_back(&mine);
    render_queue_request(address);
    while (!mine.ready) {
        if (rb_cv.wait_for(lock, std::chrono::milliseconds(1), [&] { return mine.ready; })) break;
        if (t_ppc.ctx && __atomic_load_n(&g_ppc_pending, __ATOMIC_RELAXED)) {
            lock.unlock();
            ppc_poll(*t_ppc.ctx);
            lock.lock();
        }
    }
    return true;
}

}  // namespace

bool video_efb_read(std::vector<uint32_t>& argb, std::vector<uint32_t>& z) {
    ReadbackTargets targets;
    targets.argb = &argb;
    targets.z = &z;
    return request(0, targets);
}

bool video_copy_read(uint32_t address, int width, int height, std::vector<uint8_t>& rgba) {
    ReadbackTargets targets;
    targets.rgba = &rgba;
    targets.width = width;
    targets.height = height;
    return request(address, targets);
}

void video_serve_readback(const std::function<void(ReadbackTargets&)>& fill) {
    std::lock_guard lock(rb_mx);
    if (rb_pending.empty()) return;  // nobody waits for it
    Request* oldest = rb_pending.front();
    rb_pending.pop_front();
    fill(oldest->targets);
    oldest->ready = true;
    rb_cv.notify_all();
}

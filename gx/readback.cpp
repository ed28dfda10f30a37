#include "gx/readback.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "runtime/ppc_interface.h"
#include "runtime/thread_state.h"
#include "gx/render_queue.h"

namespace {

std::mutex rb_mx;
std::condition_variable rb_cv;
ReadbackTargets rb_targets;
bool rb_ready = false;

// Queues the request and waits for the video thread, delivering the guest's
// interrupts meanwhile so its handlers are not starved by a long replay.
bool request(uint32_t address, const ReadbackTargets& targets) {
    if (!render_queue_is_open()) return false;
    std::unique_lock<std::mutex> lock(rb_mx);
    rb_targets = targets;
    rb_ready = false;
    render_queue_request(address);
    while (!rb_ready) {
        if (rb_cv.wait_for(lock, std::chrono::milliseconds(1), [] { return rb_ready; })) break;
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
    std::lock_guard<std::mutex> lock(rb_mx);
    fill(rb_targets);
    rb_ready = true;
    rb_cv.notify_all();
}

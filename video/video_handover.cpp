/*
 * Passes the latest frame buffer address, stride, line count and retrace count to the video thread
 * through separate atomics, each read on its own. A retrace also signals a semaphore, and a flag
 * beside it drops further signals while one is outstanding.
 */
#include "video/video_handover.h"

#include <atomic>
#include <chrono>
#include <semaphore>

namespace {

std::atomic<unsigned> xfb_addr{0};
std::atomic<unsigned> xfb_stride{1280};
std::atomic<unsigned> vi_lines{480};
std::atomic<int> retraces{0};
// At most one wake-up is outstanding, so retraces of a run without a video
// thread never pile up.
std::binary_semaphore wake{0};
std::atomic<bool> wake_pending{false};

}  // namespace

void video_set_xfb(unsigned address) { xfb_addr.store(address); }

void video_set_stride(unsigned bytes) {
    if (bytes >= 64) xfb_stride.store(bytes);
}

void video_set_lines(unsigned lines) { vi_lines.store(lines); }

void video_retrace() {
    retraces.fetch_add(1);
    video_wake();
}

void video_wake() {
    // Only the caller that turns the flag from false to true releases, since a binary semaphore
    // must not be released above one.
    if (!wake_pending.exchange(true)) wake.release();
}

void video_wait_wake(int ms) {
    // The flag is cleared only once the signal has been taken. Clearing it after a timeout could
    // let a second release meet an unconsumed one.
    if (wake.try_acquire_for(std::chrono::milliseconds(ms))) wake_pending.store(false);
}

unsigned video_xfb() { return xfb_addr.load(); }
unsigned video_stride() { return xfb_stride.load(); }
unsigned video_lines() { return vi_lines.load(); }
int video_retraces() { return retraces.load(); }

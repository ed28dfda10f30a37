/*
 * Carries the relative-mode request through an atomic flag and the motion through two sums under a
 * mutex, so neither side waits for the other's pass.
 */
#include "video/mouse_motion.h"

#include <atomic>
#include <mutex>

namespace {

std::atomic<bool> want_relative{false};
std::mutex motion_mx;  // guards motion_x, motion_y
float motion_x = 0, motion_y = 0;

}  // namespace

void video_set_relative_mouse(bool on) { want_relative.store(on, std::memory_order_relaxed); }
bool video_wants_relative_mouse() { return want_relative.load(std::memory_order_relaxed); }

void video_add_mouse_motion(float dx, float dy) {
    std::lock_guard lock(motion_mx);
    motion_x += dx;
    motion_y += dy;
}

void video_take_mouse_motion(float& dx, float& dy) {
    // Reading and zeroing under one lock keeps motion from being lost or counted twice.
    std::lock_guard lock(motion_mx);
    dx = motion_x;
    dy = motion_y;
    motion_x = motion_y = 0;
}

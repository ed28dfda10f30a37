// A binary wake-up signal for one waiting thread, on a futex: a hand-over
// costs one system call on each side and no lock.
#pragma once

#include <atomic>
#include <cstdint>

class WakeWord {
public:
    // Wakes the waiter, or lets its next wait return at once.
    void post();
    // Sleeps until posted, then consumes the post. May return without a post:
    // callers re-check their condition.
    void wait();

private:
    std::atomic<uint32_t> posted_{0};
};

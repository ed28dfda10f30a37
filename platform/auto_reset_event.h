// An event that releases one waiter per signal and then resets itself.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

class AutoResetEvent {
public:
    void signal() {
        {
            std::lock_guard<std::mutex> lock(mx_);
            set_ = true;
        }
        cv_.notify_one();
    }

    // Waits until signalled or `timeout_ns` has passed; true when signalled.
    bool wait_for_ns(int64_t timeout_ns) {
        std::unique_lock<std::mutex> lock(mx_);
        const bool signalled =
            cv_.wait_for(lock, std::chrono::nanoseconds(timeout_ns), [&] { return set_; });
        set_ = false;
        return signalled;
    }

private:
    std::mutex mx_;
    std::condition_variable cv_;
    bool set_ = false;
};

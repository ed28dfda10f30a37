/*
 * Keeps at most one pending post in an atomic word, entering the kernel only to sleep or to wake.
 */
#include "platform/wake_word.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

long futex(std::atomic<uint32_t>* word, int op, uint32_t value) {
    return syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), op, value, nullptr, nullptr, 0);
}

}  // namespace

void WakeWord::post() {
    if (posted_.exchange(1, std::memory_order_release) == 0) futex(&posted_, FUTEX_WAKE_PRIVATE, 1);
}

void WakeWord::wait() {
    if (posted_.exchange(0, std::memory_order_acquire) != 0) return;
    // Sleeps only if the word is still 0, so a post made since the exchange is not lost.
    futex(&posted_, FUTEX_WAIT_PRIVATE, 0);
    posted_.exchange(0, std::memory_order_acquire);
}

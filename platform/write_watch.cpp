#include "platform/write_watch.h"

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>

#include "platform/fault_signals.h"

namespace {

enum PageState : uint8_t {
    kNeverArmed,  // faults here are not the watch's
    kArmed,       // write-protected; the next store faults
    kReleased,    // was armed, now writable again
};

uintptr_t g_base;
size_t g_pages;
size_t g_page_size;
std::atomic<uint8_t>* g_state;
std::atomic<uint64_t>* g_written_at;  // the clock when the page was last released
std::atomic<uint64_t> g_clock{1};
// Serialises arming with releasing, so that a page's state always says
// whether it is protected. Taken in the signal handler: a spin lock.
std::atomic_flag g_lock = ATOMIC_FLAG_INIT;

class SpinGuard {
public:
    SpinGuard() {
        while (g_lock.test_and_set(std::memory_order_acquire)) {
        }
    }
    ~SpinGuard() { g_lock.clear(std::memory_order_release); }
};

// The pages overlapping [p, p + n), or an empty range outside the region.
struct Pages {
    size_t first = 0, end = 0;
};

Pages pages_of(const void* p, size_t n) {
    const uintptr_t a = reinterpret_cast<uintptr_t>(p);
    if (!g_state || n == 0 || a < g_base || a - g_base + n > g_pages * g_page_size) return {};
    return {(a - g_base) / g_page_size, (a - g_base + n - 1) / g_page_size + 1};
}

void* page_address(size_t page) { return reinterpret_cast<void*>(g_base + page * g_page_size); }

// Caller holds the lock.
void release_page(size_t page) {
    if (g_state[page].load(std::memory_order_relaxed) != kArmed) return;
    mprotect(page_address(page), g_page_size, PROT_READ | PROT_WRITE);
    g_written_at[page].store(g_clock.fetch_add(1) + 1, std::memory_order_relaxed);
    g_state[page].store(kReleased, std::memory_order_release);
}

void* allocate(size_t bytes) {
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    return p == MAP_FAILED ? nullptr : p;
}

}  // namespace

bool write_watch_region(void* base, size_t size) {
    g_page_size = size_t(sysconf(_SC_PAGESIZE));
    g_pages = size / g_page_size;
    // Zero-filled on first touch: only the pages of the state that are used cost memory.
    auto* written_at = static_cast<std::atomic<uint64_t>*>(allocate(g_pages * sizeof(uint64_t)));
    auto* state = static_cast<std::atomic<uint8_t>*>(allocate(g_pages));
    if (!written_at || !state) return false;
    g_base = reinterpret_cast<uintptr_t>(base);
    g_written_at = written_at;
    g_state = state;
    fault_route_signals();
    return true;
}

WriteWatchMark write_watch_arm(void* p, size_t n) {
    const Pages pages = pages_of(p, n);
    if (pages.first == pages.end) return 0;
    SpinGuard lock;
    // Armed before protected: a store from another thread that faults in
    // between then finds the page armed and waits for this lock, instead of
    // being taken for a fault that is not the watch's.
    for (size_t page = pages.first; page < pages.end; ++page) g_state[page].store(kArmed, std::memory_order_release);
    const WriteWatchMark mark = g_clock.load();
    if (mprotect(page_address(pages.first), (pages.end - pages.first) * g_page_size, PROT_READ) != 0) {
        // Not protected: count the pages as written, so nothing trusts them.
        for (size_t page = pages.first; page < pages.end; ++page) release_page(page);
        return 0;
    }
    // A store after this faults and is released with a later time.
    return mark;
}

bool write_watch_unwritten(const void* p, size_t n, WriteWatchMark mark) {
    const Pages pages = pages_of(p, n);
    if (mark == 0 || pages.first == pages.end) return false;
    for (size_t page = pages.first; page < pages.end; ++page)
        if (g_written_at[page].load(std::memory_order_relaxed) > mark) return false;
    return true;
}

void write_watch_release(void* p, size_t n) {
    const Pages pages = pages_of(p, n);
    if (pages.first == pages.end) return;
    SpinGuard lock;
    for (size_t page = pages.first; page < pages.end; ++page) release_page(page);
}

bool write_watch_fault(const void* address) {
    const Pages pages = pages_of(address, 1);
    if (pages.first == pages.end) return false;
    const size_t page = pages.first;
    // A page released by another thread between this thread's fault and now
    // is writable already: the store is simply retried.
    if (g_state[page].load(std::memory_order_acquire) == kNeverArmed) return false;
    SpinGuard lock;
    release_page(page);
    return true;
}

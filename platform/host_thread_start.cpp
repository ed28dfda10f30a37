#include "platform/host_thread_start.h"

#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <mutex>
#include <vector>

#include "platform/fault_signals.h"

namespace {

struct Start {
    void (*fn)(void*);
    void* arg;
    void* region;     // the stack reservation, guard page first
    size_t bytes;
    char* stack_low;  // lowest usable byte; the guard page lies just below
    pthread_t thread;  // set by the thread itself
};

// Threads whose function has returned: a thread cannot unmap the stack it
// runs on, so the next start joins them and frees their stacks. The list is
// never destroyed: a thread may still end while exit runs the destructors.
std::mutex g_ended_mx;
std::vector<Start>& g_ended = *new std::vector<Start>;

void free_ended_stacks() {
    std::vector<Start> ended;
    {
        std::lock_guard lock(g_ended_mx);
        ended.swap(g_ended);
    }
    for (const Start& s : ended) {
        pthread_join(s.thread, nullptr);  // past its last use of the stack, thread-local destructors included
        munmap(s.region, s.bytes);
    }
}

void* trampoline(void* p) {
    Start start = *static_cast<Start*>(p);
    delete static_cast<Start*>(p);
    fault_prepare_thread(start.stack_low);
    start.fn(start.arg);
    fault_release_thread();
    start.thread = pthread_self();
    std::lock_guard lock(g_ended_mx);
    g_ended.push_back(start);
    return nullptr;
}

}  // namespace

bool platform_start_thread(void (*fn)(void*), void* arg, size_t stack_bytes) {
    free_ended_stacks();
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const size_t bytes = stack_bytes + page;
    void* region = mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
    if (region == MAP_FAILED) return false;
    char* guard = static_cast<char*>(region);
    if (mprotect(guard, page, PROT_NONE) != 0) {
        munmap(region, bytes);
        return false;
    }
    auto* start = new Start{fn, arg, region, bytes, guard + page, {}};

    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstack(&attr, start->stack_low, stack_bytes);
    pthread_t thread;
    const int rc = pthread_create(&thread, &attr, trampoline, start);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        delete start;
        munmap(region, bytes);
        return false;
    }
    return true;
}

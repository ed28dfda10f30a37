#include "platform/host_thread_start.h"

#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include "platform/fault_signals.h"

namespace {

struct Start {
    void (*fn)(void*);
    void* arg;
    char* stack_low;  // lowest usable byte; the guard page lies just below
};

void* trampoline(void* p) {
    Start start = *static_cast<Start*>(p);
    delete static_cast<Start*>(p);
    fault_prepare_thread(start.stack_low);
    start.fn(start.arg);
    return nullptr;
}

}  // namespace

bool platform_start_thread(void (*fn)(void*), void* arg, size_t stack_bytes) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    void* region = mmap(nullptr, stack_bytes + page, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
    if (region == MAP_FAILED) return false;
    char* guard = static_cast<char*>(region);
    if (mprotect(guard, page, PROT_NONE) != 0) {
        munmap(region, stack_bytes + page);
        return false;
    }
    auto* start = new Start{fn, arg, guard + page};

    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstack(&attr, start->stack_low, stack_bytes);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    const int rc = pthread_create(&thread, &attr, trampoline, start);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        delete start;
        munmap(region, stack_bytes + page);
        return false;
    }
    return true;
}

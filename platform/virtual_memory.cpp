#include "platform/virtual_memory.h"

#include <sys/mman.h>

void* vmem_reserve(size_t size) {
    // NORESERVE: untouched pages cost neither memory nor commit charge.
    void* p = mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    return p == MAP_FAILED ? nullptr : p;
}

bool vmem_commit(void* ptr, size_t size) {
    return mprotect(ptr, size, PROT_READ | PROT_WRITE) == 0;
}

#include "runtime/module.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/dynamic_library.h"
#include "platform/shown_path.h"
#include "runtime/icall_stats.h"
#include "runtime/log.h"
#include "runtime/module_tables_check.h"
#include "runtime/rso.h"
#include "runtime/symbols.h"
#include "runtime/thread_state.h"

PPCModule* g_ppc_module;
uint32_t g_ppc_spr[1024];

namespace {

// Recently looked-up addresses, per thread, so that the hot indirect targets
// skip the binary search. An entry is valid only for the link generation it
// was filled in; linking or unlinking a relocatable module starts a new one.
constexpr unsigned kCacheBits = 14;
struct CacheEntry {
    uint32_t address;
    uint32_t generation;
    PPCFunc fn;
};
// Allocated on a thread's first lookup (most host threads never make one)
// and freed as that thread ends, whatever the thread is.
thread_local CacheEntry* t_cache;
std::atomic<uint32_t> g_generation{1};

struct CacheOwner {
    ~CacheOwner() {
        delete[] t_cache;
        t_cache = nullptr;
    }
};

CacheEntry* thread_cache() {
    if (!t_cache) {
        // Its destructor is registered for this thread by the first pass here.
        thread_local CacheOwner owner;
        t_cache = new CacheEntry[1u << kCacheBits]();
    }
    return t_cache;
}

inline unsigned cache_slot(uint32_t address) {
    return (address * 0x9E3779B1u) >> (32 - kCacheBits);
}

// Binary search of the function table for one exact address.
const PPCFunction* find_exact(uint32_t address) {
    const PPCFunction* lo = g_ppc_module->functions;
    size_t count = g_ppc_module->function_count;
    while (count > 0) {
        size_t half = count / 2;
        if (lo[half].address < address) {
            lo += half + 1;
            count -= half + 1;
        } else {
            count = half;
        }
    }
    const PPCFunction* end = g_ppc_module->functions + g_ppc_module->function_count;
    return lo != end && lo->address == address ? lo : nullptr;
}

// A linked module's address translates to its virtual one, which may itself
// lie in another module's linked range; more steps than modules would be a
// cycle (a module linked onto a translated range), which finds nothing.
PPCFunc lookup_uncached(uint32_t address) {
    for (uint64_t step = 0; step <= g_ppc_module->rso_count; ++step) {
        if (const PPCFunction* f = find_exact(address)) return f->fn;
        address = rso_virtual(address);
        if (address == 0) return nullptr;
    }
    return nullptr;
}

}  // namespace

bool ppc_module_load(const std::string& path) {
    std::string error;
    const std::string shown = shown_path(path);
    void* library = dynlib_open(path, error);
    if (!library) {
        fprintf(stderr, "pellam: cannot load the game module %s (%s)\n", shown.c_str(), error.c_str());
        return false;
    }
    auto entry = reinterpret_cast<PPCModule* (*)()>(dynlib_symbol(library, "ppc_module"));
    if (!entry) {
        fprintf(stderr, "pellam: %s is not a game module\n", shown.c_str());
        return false;
    }
    PPCModule* tables = entry();
    if (!tables) {
        fprintf(stderr, "pellam: %s: ppc_module returned no tables\n", shown.c_str());
        return false;
    }
    if (!ppc_module_tables_valid(*tables, error)) {
        fprintf(stderr, "pellam: %s: broken module tables: %s\n", shown.c_str(), error.c_str());
        return false;
    }
    g_ppc_module = tables;
    ppc_lookup_changed();
    return true;
}

PPCFunc ppc_lookup(uint32_t address) {
    const uint32_t generation = g_generation.load(std::memory_order_relaxed);
    CacheEntry& e = thread_cache()[cache_slot(address)];
    if (e.address == address && e.generation == generation) return e.fn;
    PPCFunc fn = lookup_uncached(address);
    e = {address, generation, fn};
    return fn;
}

void ppc_lookup_changed() { g_generation.fetch_add(1, std::memory_order_relaxed); }

void ppc_call_indirect(PPCContext& ctx, unsigned address) {
    icall_count(address);
    if (PPCFunc fn = ppc_lookup(address)) {
        fn(ctx);
        return;
    }
    fprintf(stderr, "pellam: indirect call to %s, not a function\n", rt_name(address).c_str());
    rt_backtrace(ctx, stderr, 24);
    fflush(stderr);
    exit(1);
}

PPCFunc ppc_hook(const char* name, PPCFunc fn) {
    if (!g_ppc_module) return nullptr;
    for (const PPCHook* h = g_ppc_module->hooks; h && h->name; ++h) {
        if (strcmp(h->name, name) == 0) {
            *h->slot = fn;
            return h->body;
        }
    }
    return nullptr;
}

unsigned ppc_symbol(const char* name) {
    if (!g_ppc_module) return 0;
    for (const PPCSymbol* s = g_ppc_module->symbols; s && s->name; ++s)
        if (strcmp(s->name, name) == 0) return s->address;
    return 0;
}

void ppc_unimplemented(PPCContext& ctx, unsigned address, const char* what) {
    t_ppc.ctx = &ctx;
    rt_die("%s at %s", what, rt_name(address).c_str());
}

void ppc_trap(PPCContext& ctx, unsigned address) {
    t_ppc.ctx = &ctx;
    rt_die("trap at %s", rt_name(address).c_str());
}

void ppc_syscall(PPCContext&, unsigned) {}

// Guest threads carried by host threads, one running at a time.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "runtime/ppc_interface.h"

struct HostThread {
    PPCContext ctx{};                     // this guest thread's registers
    uint32_t context_address = 0;         // guest OS context carried; 0 until known
    std::condition_variable wake;         // signalled when it gets the token or must exit
    uint8_t exit = 0;                     // 1: end as soon as it wakes
    std::vector<uint32_t> interrupt_stack;  // contexts of interrupts being served, innermost last
    PPCContext* current = &ctx;           // the context executing now (ctx or a handler's copy)
};

// Thrown to end a host thread; caught only by its outermost frame.
struct ThreadExit {};

extern std::mutex g_mx;                        // guards the three tables below
extern std::map<uint32_t, HostThread*> g_by_ctx;  // context address -> carrier
extern std::set<uint32_t> g_fresh;             // created contexts no host thread carries yet
extern HostThread* g_running;                  // holder of the running token

// Starts the guest main thread at `entry` on a host thread of its own.
void os_start_main(uint32_t entry);

// Binds the calling host thread to the guest context at `address`.
void adopt(uint32_t address);

// Starts the host thread of `thread` at guest address `start` (0: the carried
// context's SRR0); fatal stop when the system refuses.
void os_start_host_thread(HostThread* thread, uint32_t start);

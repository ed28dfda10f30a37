// Guest threads carried by host threads, one running at a time.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "platform/lock_rank.h"
#include "platform/wake_word.h"
#include "runtime/ppc_interface.h"

struct HostThread {
    PPCContext ctx{};                     // this guest thread's registers
    uint32_t context_address = 0;         // guest OS context carried; 0 until known
    WakeWord wake;                        // posted when it gets the token or must exit
    std::atomic<uint8_t> exit{0};         // 1: end as soon as it wakes
    std::vector<uint32_t> interrupt_stack;  // contexts of interrupts being served, innermost last
    PPCContext* current = &ctx;           // the context executing now (ctx or a handler's copy)
    std::atomic<pid_t> host_tid{0};       // kernel id of the carrying host thread, for the profiler
};

// Thrown to end a host thread; caught only by its outermost frame.
struct ThreadExit {};

extern RankedPlainMutex g_mx;                  // guards the two tables below and changes of the token
extern std::map<uint32_t, HostThread*> g_by_ctx;  // context address -> carrier
extern std::set<uint32_t> g_fresh;             // created contexts no host thread carries yet
extern std::atomic<HostThread*> g_running;     // holder of the running token

// Sleeps until `self` holds the running token or must exit; throws ThreadExit then.
void wait_for_token(HostThread* self);

// Starts the guest main thread at `entry` on a host thread of its own.
void os_start_main(uint32_t entry);

// Binds the calling host thread to the guest context at `address`.
void adopt(uint32_t address);

// Starts the host thread of `thread` at guest address `start` (0: the carried
// context's SRR0); fatal stop when the system refuses.
void os_start_host_thread(HostThread* thread, uint32_t start);

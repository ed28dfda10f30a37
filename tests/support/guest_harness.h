// Runs guest code inside a host process (a benchmark or a test): a module
// built in-process from the guest toolkit's OS and drivers and the caller's
// own guest functions, the host's OS services installed over it, and the
// guest main thread serving jobs that the caller's thread posts. Its threads
// never end: the process leaves with _exit once it has reported.
#pragma once

#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <set>

#include "hw/hw.h"
#include "platform/steady_clock.h"
#include "runtime/console.h"
#include "runtime/guest_memory.h"
#include "runtime/guest_threads.h"
#include "runtime/module.h"
#include "runtime/os.h"
#include "sample/toolkit/calls.h"
#include "sample/toolkit/guest_ax.h"
#include "sample/toolkit/guest_hw.h"
#include "sample/toolkit/guest_os.h"
#include "sample/toolkit/module_tables.h"

namespace inprocess {

// Guest memory used by the harness and its callers. The toolkit's OS has
// its text at 0x80004000 and its data at 0x80200000.
constexpr uint32_t kServeEntry = 0x80010000;    // the guest main thread's entry
constexpr uint32_t kJobText = 0x80010100;       // the caller's guest functions, 0x40 bytes each
constexpr uint32_t kJobData = 0x80300000;       // the caller's guest data
constexpr uint32_t kMainStackTop = 0x80800000;
constexpr uint32_t kSecondStackTop = 0x80C00000;  // for one more guest thread

struct GuestFunction {
    uint32_t address;
    PPCFunc fn;
    const char* name;
};

// Guest code run on the guest main thread: `count` units of work.
using GuestJob = std::function<void(PPCContext& ctx, uint64_t count)>;

// Task ids of the calling process's threads.
inline std::set<int> task_ids() {
    std::set<int> ids;
    if (DIR* dir = opendir("/proc/self/task")) {
        while (dirent* entry = readdir(dir))
            if (entry->d_name[0] != '.') ids.insert(atoi(entry->d_name));
        closedir(dir);
    }
    return ids;
}

class GuestHarness {
public:
    // The one harness of the process; the first call builds the module from
    // the toolkit's OS and drivers and `functions`, and starts the guest.
    // Drivers (OS, hardware, AX) are only registered: a job that wants them calls their init.
    // `more` adds further entries (hookable functions) to the tables.
    static GuestHarness& start(std::initializer_list<GuestFunction> functions,
                               void (*more)(guest::ModuleTables&) = nullptr) {
        static GuestHarness* const harness = new GuestHarness(functions, more);  // lives until _exit
        return *harness;
    }

    // Runs `job` on the guest main thread; returns the nanoseconds it took
    // there. A job still running after `limit` is stuck, and the process
    // cannot go on past it.
    int64_t run(const GuestJob& job, uint64_t count, std::chrono::seconds limit = std::chrono::minutes(5)) {
        std::unique_lock<std::mutex> lock(mx_);
        job_ = &job;
        count_ = count;
        done_ = false;
        cv_.notify_all();
        if (!cv_.wait_for(lock, limit, [&] { return done_; })) {
            fprintf(stderr, "the guest job is stuck\n");
            _exit(1);
        }
        return elapsed_ns_;
    }

    int clock_thread_id() const { return clock_tid_; }
    int main_thread_id() const { return main_tid_; }

private:
    GuestHarness(std::initializer_list<GuestFunction> functions, void (*more)(guest::ModuleTables&)) {
        static guest::ModuleTables tables;
        tables.function(kServeEntry, serve);
        tables.symbol("inprocess_serve", kServeEntry);
        for (const GuestFunction& f : functions) {
            tables.function(f.address, f.fn);
            tables.symbol(f.name, f.address);
        }
        guest::os::register_functions(tables);
        guest::hw::register_functions(tables);
        guest::ax::register_functions(tables);
        if (more) more(tables);
        g_ppc_module = tables.finish();
        if (!mem_init()) {
            fprintf(stderr, "cannot reserve guest memory\n");
            std::exit(1);
        }
        g_bus_mhz = 162;
        instance_ = this;
        hw_connect();
        // os_install starts exactly one thread: the clock thread.
        const std::set<int> before = task_ids();
        os_install();
        for (int tid : task_ids())
            if (!before.count(tid)) clock_tid_ = tid;
        os_start_main(kServeEntry);
        std::unique_lock<std::mutex> lock(mx_);
        cv_.wait(lock, [&] { return main_tid_ != 0; });
    }

    // The guest main thread: a stack, the OS, then jobs until the process ends.
    static void serve(PPCContext& ctx) {
        ctx.r[1] = kMainStackTop;
        guest::w32(kMainStackTop, 0);  // the end of the back chain
        guest::Frame frame(ctx, 0x40);
        guest::os::OSInit(ctx);
        GuestHarness& h = *instance_;
        std::unique_lock<std::mutex> lock(h.mx_);
        h.main_tid_ = gettid();
        h.cv_.notify_all();
        for (;;) {
            h.cv_.wait(lock, [&] { return h.job_ != nullptr; });
            const GuestJob& job = *h.job_;
            const uint64_t count = h.count_;
            lock.unlock();
            const int64_t t0 = steady_ns();
            job(ctx, count);
            const int64_t elapsed = steady_ns() - t0;
            lock.lock();
            h.job_ = nullptr;
            h.elapsed_ns_ = elapsed;
            h.done_ = true;
            h.cv_.notify_all();
        }
    }

    static inline GuestHarness* instance_;
    std::mutex mx_;
    std::condition_variable cv_;
    const GuestJob* job_ = nullptr;
    uint64_t count_ = 0;
    bool done_ = false;
    int64_t elapsed_ns_ = 0;
    int clock_tid_ = 0;
    int main_tid_ = 0;
};

}  // namespace inprocess

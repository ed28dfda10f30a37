// Runs toolkit guest code inside the test process: a module built from the
// toolkit's OS and drivers, the host's OS services installed over it, and the
// guest main thread serving jobs that the test thread hands it.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>

#include "runtime/console.h"
#include "runtime/guest_memory.h"
#include "runtime/guest_threads.h"
#include "runtime/module.h"
#include "runtime/os.h"
#include "sample/toolkit/calls.h"
#include "sample/toolkit/guest_hw.h"
#include "sample/toolkit/guest_os.h"
#include "sample/toolkit/module_tables.h"

namespace inprocess {

// The guest main thread's entry and stack.
constexpr uint32_t kServeEntry = 0x80010000;
constexpr uint32_t kMainStackTop = 0x80800000;

class InprocessGuest {
public:
    // The one guest of the process, started by the first call: OSInit and the
    // drivers' interrupt handler are in place before the first job.
    static InprocessGuest& get() {
        static InprocessGuest* const guest = new InprocessGuest;  // its threads never end
        return *guest;
    }

    // Runs `job` on the guest main thread and waits for it. A job still
    // running after a minute is stuck: the process cannot go on past it.
    void run(const std::function<void(PPCContext&)>& job) {
        std::unique_lock<std::mutex> lock(mx_);
        job_ = &job;
        cv_.notify_all();
        if (!cv_.wait_for(lock, std::chrono::minutes(1), [&] { return job_ == nullptr; })) {
            fprintf(stderr, "the guest job is stuck\n");
            _exit(1);
        }
    }

private:
    InprocessGuest() {
        static guest::ModuleTables tables;
        tables.function(kServeEntry, serve);
        tables.symbol("inprocess_serve", kServeEntry);
        guest::os::register_functions(tables);
        guest::hw::register_functions(tables);
        g_ppc_module = tables.finish();
        if (!mem_init()) {
            fprintf(stderr, "cannot reserve guest memory\n");
            std::exit(1);
        }
        g_bus_mhz = 162;
        instance_ = this;
        // The guest and clock threads run until the process ends; leave before
        // static destructors run under them, once the tests have reported.
        std::atexit([] {
            fflush(stdout);
            fflush(stderr);
            _exit(::testing::UnitTest::GetInstance()->Passed() ? 0 : 1);
        });
        os_install();
        os_start_main(kServeEntry);
        std::unique_lock<std::mutex> lock(mx_);
        cv_.wait(lock, [&] { return ready_; });
    }

    static void serve(PPCContext& ctx) {
        ctx.r[1] = kMainStackTop;
        guest::w32(kMainStackTop, 0);  // the end of the back chain
        guest::Frame frame(ctx, 0x40);
        guest::os::OSInit(ctx);
        guest::hw::init(ctx);
        InprocessGuest& g = *instance_;
        std::unique_lock<std::mutex> lock(g.mx_);
        g.ready_ = true;
        g.cv_.notify_all();
        for (;;) {
            g.cv_.wait(lock, [&] { return g.job_ != nullptr; });
            lock.unlock();
            (*g.job_)(ctx);
            lock.lock();
            g.job_ = nullptr;
            g.cv_.notify_all();
        }
    }

    static inline InprocessGuest* instance_;
    std::mutex mx_;
    std::condition_variable cv_;
    const std::function<void(PPCContext&)>* job_ = nullptr;
    bool ready_ = false;
};

}  // namespace inprocess

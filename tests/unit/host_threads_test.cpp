// Host threads with reserved stacks: what they are given, and what they give
// back when they end.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <string>

#include "platform/host_thread_start.h"
#include "runtime/diagnostics.h"
#include "runtime/time_base.h"

namespace {

constexpr size_t kGuestStackBytes = 64 << 20;

// Virtual memory of the process in KiB.
long virtual_kib() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmSize:", 0) == 0) return std::stol(line.substr(7));
    return -1;
}

std::atomic<int> g_ended{0};
std::atomic<bool> g_had_alt_stack{true};

void end_at_once(void*) {
    stack_t ss;
    if (sigaltstack(nullptr, &ss) != 0 || (ss.ss_flags & SS_DISABLE)) g_had_alt_stack = false;
    g_ended++;
}

// A program that creates and ends threads for its whole run keeps a flat
// footprint: each ended thread's 64 MiB stack and its signal stack are freed.
TEST(HostThreads, AThousandEndedThreadsGiveTheirStacksBack) {
    const long before = virtual_kib();
    for (int i = 0; i < 1000; ++i) {
        const int ended = g_ended.load();
        ASSERT_TRUE(platform_start_thread(end_at_once, nullptr, kGuestStackBytes));
        while (g_ended.load() == ended) {
        }
    }
    ASSERT_TRUE(platform_start_thread(end_at_once, nullptr, kGuestStackBytes));  // frees the last ones
    const long grown_mib = (virtual_kib() - before) / 1024;
    EXPECT_LT(grown_mib, 1024) << "1000 threads of 64 MiB each";
    EXPECT_TRUE(g_had_alt_stack.load()) << "every thread can report its own faults";
}

// The clock and the watchdog start like guest threads: when the system
// refuses, the stop says so instead of ending in std::terminate.
TEST(HostThreadsDeathTest, ThreadThatCannotBeCreatedIsAFatalStop) {
    const auto refuse_memory_then = [](void (*start)()) {
        const long now = virtual_kib();
        struct rlimit limit = {rlim_t(now + 1024) * 1024, rlim_t(now + 1024) * 1024};
        setrlimit(RLIMIT_AS, &limit);
        start();
        _exit(0);
    };
    EXPECT_EXIT(refuse_memory_then(clock_start), testing::ExitedWithCode(1), "pellam: cannot create a host thread");
    EXPECT_EXIT(refuse_memory_then([] { os_watch(5); }), testing::ExitedWithCode(1),
                "pellam: cannot create a host thread");
}

}  // namespace
